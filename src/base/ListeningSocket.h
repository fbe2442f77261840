#pragma once

#include "FileDescriptor.h"

namespace sentrovel {

// A non-blocking TCP socket listening on every IPv4 address at `port` (0: one the
// kernel picks), with address reuse so a restart need not wait out old connections.
// Throws std::system_error with the failing call's errno (EADDRINUSE, EACCES...).
FileDescriptor listenOnAllAddresses(unsigned short port, int backlog);

// The port a bound socket listens on.
unsigned short boundPortOf(const FileDescriptor& socket);

} // namespace sentrovel
