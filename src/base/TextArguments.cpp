/*
 * Replaces each "%N" placeholder that names an existing argument, in a single left-to-right copy
 * of the text.
 */
#include "TextArguments.h"

namespace sentrovel {

std::string withArguments(const std::string& text, const std::vector<std::string>& arguments) {
    std::string result;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // With three arguments, "%4" and "%0" stay as written, and "%12" gives the first argument
        // followed by "2".
        const bool placeholder = text[at] == '%' && at + 1 < text.size() && text[at + 1] >= '1' &&
                                 static_cast<std::size_t>(text[at + 1] - '1') < arguments.size();
        if (placeholder)
            result += arguments[static_cast<std::size_t>(text[++at] - '1')];
        else
            result += text[at];
    }
    return result;
}

} // namespace sentrovel
