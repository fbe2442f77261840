#pragma once

#include <cstdint>

namespace sentrovel {

// How each IP status code looks: the caption and status-bar constants, the
// picture (0 updated, 1 error, 2 exception, 3 checking) and the font colour
// as 0x00BBGGRR.
struct IpStatusLook {
    const char* captionConstant;
    const char* panelConstant;
    int pictureIndex;
    std::uint32_t colour;
};

enum class IpStatusCode : int { Checking = 0, Updated = 1, Exception = 2, Error = 3, Unknown = 4 };

const IpStatusLook& ipStatusLook(IpStatusCode code);

} // namespace sentrovel
