/*
 * Keeps one session's values behind its mutex: value and setValue each lock for a single call, so
 * a read and write together belong in withValues.
 */
#include "WebSession.h"

namespace sentrovel {

WebSession::WebSession(std::string id, std::string remoteAddress, WallTime created)
    : SessionID(std::move(id)), RemoteAddress(std::move(remoteAddress)),
      lastAccess_(created.time_since_epoch().count()) {}

std::string WebSession::value(std::string_view name) const {
    std::lock_guard lock(mutex_);
    return values_.value(name);
}

void WebSession::setValue(std::string_view name, std::string_view value) {
    std::lock_guard lock(mutex_);
    values_.setValue(name, value);
}

} // namespace sentrovel
