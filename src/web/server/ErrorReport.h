#pragma once

#include <exception>
#include <functional>
#include <string>

namespace sentrovel {

// Where a server thread reports a failure it survives: an error is never
// swallowed, and never ends the process.
using ErrorReport = std::function<void(std::string text)>;

// Hands `text` to `report`; to standard error when there is none, or when the report fails itself.
void reportError(const ErrorReport& report, std::string text) noexcept;

// `what` followed by the message of the exception being handled.
std::string describeCurrentException(const std::string& what);

} // namespace sentrovel
