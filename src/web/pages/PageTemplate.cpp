#include "PageTemplate.h"

#include <utility>

namespace sentrovel {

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

std::string buildPage(std::string templateText, const std::vector<Replacement>& replacements) {
    std::string page = std::move(templateText);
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
