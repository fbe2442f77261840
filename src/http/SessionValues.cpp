/*
 * Keeps a session's values as "name=value" strings in insertion order. find matches the first line
 * that starts with the name followed by '='; value, setValue and erase all go through it, so each
 * acts on that first match only.
 */
#include "SessionValues.h"

#include <algorithm>

namespace sentrovel {

std::vector<std::string>::const_iterator SessionValues::find(std::string_view name) const {
    return std::find_if(lines_.begin(), lines_.end(), [name](const std::string& line) {
        // The "=" first: it turns most other names away without comparing them.
        return line.size() > name.size() && line[name.size()] == '=' &&
               line.compare(0, name.size(), name) == 0;
    });
}

std::string SessionValues::value(std::string_view name) const {
    const auto found = find(name);
    // For name "user" and line "user=ann", substr(5) gives "ann"; a present name with an empty
    // value also gives an empty result.
    return found == lines_.end() ? std::string() : found->substr(name.size() + 1);
}

void SessionValues::setValue(std::string_view name, std::string_view value) {
    std::string line = std::string(name) + "=" + std::string(value);
    const auto found = find(name);
    if (found == lines_.end())
        lines_.push_back(std::move(line));
    else
        lines_[static_cast<std::size_t>(found - lines_.begin())] = std::move(line);
}

void SessionValues::erase(std::string_view name) {
    if (const auto found = find(name); found != lines_.end())
        lines_.erase(found);
}

} // namespace sentrovel
