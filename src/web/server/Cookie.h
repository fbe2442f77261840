#pragma once

#include <string>

namespace sentrovel {

// One cookie of a request, or one Set-Cookie of a reply (a reply cookie may carry a path).
struct Cookie {
    std::string name;
    std::string value;
    std::string path;

    bool operator==(const Cookie&) const = default;
};

} // namespace sentrovel
