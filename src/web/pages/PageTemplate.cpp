#include "PageTemplate.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace sentrovel {

std::string loadTemplate(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("Cannot open file \"" + file.string() + "\". " + std::strerror(errno));
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string page;
    page.reserve(raw.size() + raw.size() / 32);
    std::size_t lineStart = 0;
    while (lineStart < raw.size()) {
        const std::size_t end = raw.find_first_of("\r\n", lineStart);
        if (end == std::string::npos) {
            page.append(raw, lineStart).append("\r\n");
            break;
        }
        page.append(raw, lineStart, end - lineStart).append("\r\n");
        lineStart = end + (raw.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return page;
}

void replacePlaceholder(std::string& page, std::string_view placeholder, std::string_view value) {
    if (placeholder.empty())
        return;
    std::string result;
    std::size_t from = 0;
    for (std::size_t at = page.find(placeholder); at != std::string::npos;
         at = page.find(placeholder, from)) {
        result.append(page, from, at - from).append(value);
        from = at + placeholder.size();
    }
    if (from == 0)
        return;
    result.append(page, from);
    page = std::move(result);
}

std::string buildPage(const std::filesystem::path& file, const std::vector<Replacement>& replacements) {
    std::string page = loadTemplate(file);
    for (const auto& [placeholder, value] : replacements)
        replacePlaceholder(page, placeholder, value);
    return page;
}

std::string htmlEscaped(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

} // namespace sentrovel
