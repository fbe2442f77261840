/*
 * Maps each IP status code to its fixed look through a table indexed by the code's value.
 */
#include "IpStatusTable.h"

#include <array>

namespace sentrovel {

const IpStatusLook& ipStatusLook(IpStatusCode code) {
    static constexpr std::array<IpStatusLook, 5> looks{{
        {"svb_CHECKING", "svb_IPstatusChecking", 3, 0xD72500},
        {"svb_UPDATED", "svb_IPstatusUpdated", 0, 0x008000},
        {"svb_EXCEPTION", "svb_IPstatusException", 2, 0x0657FF},
        {"svb_ERROR", "svb_IPstatusError", 1, 0x0000FF},
        {"svb_UNKNOWN", "svb_IPstatusUnknown", 3, 0xD72500},
    }};
    // A value outside 0 to 4 makes at() throw std::out_of_range instead of reading past the table.
    return looks.at(static_cast<std::size_t>(code));
}

} // namespace sentrovel
