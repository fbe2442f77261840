#pragma once

#include <algorithm>
#include <string_view>

namespace sentrovel {

// Constant, section and parameter names are ASCII identifiers compared without
// regard to case; folding to lower case puts "_" before the letters.
inline char foldCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline int compareIgnoringCase(std::string_view a, std::string_view b) {
    const auto [left, right] = std::mismatch(a.begin(), a.end(), b.begin(), b.end(),
                                             [](char x, char y) { return foldCase(x) == foldCase(y); });
    if (left == a.end())
        return right == b.end() ? 0 : -1;
    if (right == b.end())
        return 1;
    return static_cast<unsigned char>(foldCase(*left)) < static_cast<unsigned char>(foldCase(*right)) ? -1
                                                                                                      : 1;
}

inline bool sameTextIgnoringCase(std::string_view a, std::string_view b) {
    return compareIgnoringCase(a, b) == 0;
}

struct CaseInsensitiveLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return compareIgnoringCase(a, b) < 0; }
};

} // namespace sentrovel
