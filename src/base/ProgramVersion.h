#pragma once

namespace sentrovel {

// The version the caption, the About box, the command line and the central server's commands show.
inline constexpr const char* programVersion = "1.00.043";

} // namespace sentrovel
