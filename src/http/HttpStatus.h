#pragma once

#include <string_view>

namespace sentrovel {

// The reason phrase of a status code; codes outside the table get "Unknown Response Code".
std::string_view statusText(int code);

} // namespace sentrovel
