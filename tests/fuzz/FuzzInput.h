#pragma once

// What the fuzz targets share: a property that fails stops the run (libFuzzer then keeps the
// input as a crash), and an input cut into fields at NUL bytes, so seeds stay readable text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace sentrovel::fuzz {

[[noreturn]] inline void fail(std::string_view what) {
    std::fprintf(stderr, "property failed: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

inline void require(bool holds, std::string_view what) {
    if (!holds)
        fail(what);
}

// The first count - 1 fields end at a NUL byte; the last field is the rest of the input
// (missing fields are empty).
inline std::vector<std::string> fields(const std::uint8_t* data, std::size_t size, std::size_t count) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    while (parts.size() + 1 < count) {
        const std::size_t end = rest.find('\0');
        parts.emplace_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    parts.emplace_back(rest);
    return parts;
}

} // namespace sentrovel::fuzz
