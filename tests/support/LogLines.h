#pragma once

#include <gtest/gtest.h>
#include <regex>
#include <string>

namespace sentrovel::test {

inline std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

// Every line of a log file is whole: a date, a tag, a text without line breaks, and CR LF.
inline void expectWholeLogLines(const std::string& log) {
    ASSERT_TRUE(log.ends_with("\r\n"));
    const std::regex line("[^>\r\n]{6,40} > (SYS|TXD|RXD|ERR|LOG|THR): [^\r\n]*");
    std::size_t start = 0;
    while (start < log.size()) {
        const std::size_t end = log.find("\r\n", start);
        const std::string text = log.substr(start, end - start);
        EXPECT_TRUE(std::regex_match(text, line)) << "not a whole line: " << text;
        start = end + 2;
    }
}

} // namespace sentrovel::test
