#include "ErrorReport.h"

#include <cstdio>

namespace sentrovel {

void reportError(const ErrorReport& report, std::string text) noexcept {
    try {
        if (report) {
            report(text);
            return;
        }
    } catch (...) {
        // The report itself failed: standard error is all that is left.
    }
    std::fprintf(stderr, "sentrovel: %s\n", text.c_str());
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

} // namespace sentrovel
