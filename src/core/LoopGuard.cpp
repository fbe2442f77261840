#include "LoopGuard.h"

#include <cstdio>
#include <string>

namespace sentrovel {

namespace {
LoopErrorReporter& installedReporter() {
    static LoopErrorReporter reporter;
    return reporter;
}
} // namespace

void setLoopErrorReporter(LoopErrorReporter reporter) {
    installedReporter() = std::move(reporter);
}

void reportLoopError(std::string_view what) noexcept {
    try {
        if (installedReporter()) {
            installedReporter()(what);
            return;
        }
    } catch (...) {
        // The report itself failed (a full disk, say): standard error is what is left.
    }
    std::fprintf(stderr, "Sentrovel: %.*s\n", static_cast<int>(what.size()), what.data());
}

} // namespace sentrovel
