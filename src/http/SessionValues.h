#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sentrovel {

// A session's ordered "name=value" strings; names are compared exactly.
class SessionValues {
public:
    // Empty when the name is not there.
    std::string value(std::string_view name) const;
    // Replaces the first entry of that name, or adds one at the end.
    void setValue(std::string_view name, std::string_view value);
    // Removes the first entry of that name, if any.
    void erase(std::string_view name);
    const std::vector<std::string>& lines() const { return lines_; }
    void clear() { lines_.clear(); }

private:
    std::vector<std::string>::const_iterator find(std::string_view name) const;

    std::vector<std::string> lines_;
};

} // namespace sentrovel
