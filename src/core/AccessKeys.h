#pragma once

#include "base/Guarded.h"

#include <string>

namespace sentrovel {

struct AccessKeyPair {
    std::string current;
    std::string previous;
};

// The current and previous access keys: renewed on the main thread, read by connection threads.
class AccessKeys : public Guarded<AccessKeyPair> {
public:
    using Pair = AccessKeyPair;
    static constexpr std::size_t length = 10;
};

} // namespace sentrovel
