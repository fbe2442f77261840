#include "FailureReport.h"

#include <cstdio>

namespace sentrovel {

namespace {
ErrorReport& loopReporter() {
    static ErrorReport reporter;
    return reporter;
}
} // namespace

void reportError(const ErrorReport& report, std::string text) noexcept {
    try {
        if (report) {
            report(text);
            return;
        }
    } catch (...) {
        // The report itself failed (a full disk, say): standard error is all that is left.
    }
    std::fprintf(stderr, "Sentrovel: %s\n", text.c_str());
}

std::string describeCurrentException(const std::string& what) {
    try {
        throw;
    } catch (const std::exception& error) {
        return what + ": " + error.what();
    } catch (...) {
        return what + ": unknown error";
    }
}

void setLoopErrorReporter(ErrorReport reporter) {
    loopReporter() = std::move(reporter);
}

void reportLoopError(std::string text) noexcept {
    reportError(loopReporter(), std::move(text));
}

} // namespace sentrovel
