#include "TextRules.h"

#include <algorithm>

namespace sentrovel {

namespace {
bool isBlankOrTab(char c) {
    return c == ' ' || c == '\t';
}
} // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    // Names mostly arrive in the case they are looked up in: one plain comparison settles those.
    return a == b || std::equal(a.begin(), a.end(), b.begin(),
                                [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

std::string upperCased(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

std::string_view trimmedBlanks(std::string_view text) {
    while (!text.empty() && isBlankOrTab(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlankOrTab(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace sentrovel
