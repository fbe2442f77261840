#pragma once

namespace sentrovel {

// What a connected TCP socket holds back from its client: bytes written that have not gone out
// because the client's receive window is closed (it does not read what it was sent).
bool hasUnsentOutput(int descriptor);

// While on, the socket is announced writable only once everything written has gone out, so a
// connection waiting for a client that does not read costs nothing until it reads.
void announceRoomOnlyWhenAllSent(int descriptor, bool on);

} // namespace sentrovel
