// A page template and the values put into it: every placeholder is replaced left to right,
// without overlaps and without searching the inserted value again; a page's list of
// replacements is applied in its order; an escaped value holds no markup and unescapes to itself.
// Input: a placeholder NUL a value NUL the template text.
#include "FuzzInput.h"
#include "web/pages/PageTemplate.h"

#include <algorithm>
#include <array>

namespace {

using namespace sentrovel;
using fuzz::require;

// The same replacement by a scan of the page, one position at a time.
std::string replacedByScan(std::string_view page, std::string_view placeholder, std::string_view value) {
    if (placeholder.empty())
        return std::string(page);
    std::string result;
    for (std::size_t i = 0; i < page.size();) {
        if (page.substr(i, placeholder.size()) == placeholder) {
            result += value;
            i += placeholder.size();
        } else {
            result += page[i++];
        }
    }
    return result;
}

std::string unescaped(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, char>, 5> entities{
        {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}}};
    std::string result;
    for (std::size_t i = 0; i < text.size();) {
        const auto entity = std::find_if(entities.begin(), entities.end(), [&](const auto& e) {
            return text.substr(i, e.first.size()) == e.first;
        });
        if (entity == entities.end()) {
            result += text[i++];
        } else {
            result += entity->second;
            i += entity->first.size();
        }
    }
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::fields(data, size, 3);
    const std::string &placeholder = parts[0], &value = parts[1], &templateText = parts[2];

    std::string page = templateText;
    replacePlaceholder(page, placeholder, value);
    require(page == replacedByScan(templateText, placeholder, value), "every placeholder is replaced once");

    const std::string escaped = htmlEscaped(value);
    require(escaped.find_first_of("<>\"'") == std::string::npos, "an escaped value holds no markup");
    require(unescaped(escaped) == value, "an escaped value unescapes to itself");

    const std::vector<Replacement> replacements{{placeholder, escaped}, {value, placeholder}};
    const std::string built = buildPage(templateText, replacements);
    require(built == replacedByScan(replacedByScan(templateText, placeholder, escaped), value, placeholder),
            "a page's replacements apply in their order");
    return 0;
}
