#pragma once

#include "base/Clock.h"

#include <string>

namespace sentrovel {

class HttpResponse;

// A time as HTTP writes it: "Sun, 06 Nov 1994 08:49:37 GMT".
std::string httpDateText(WallTime time);

// Tells the browser when a live picture was written (Last-Modified, from its open file) and
// when the engine sent it (Date), so a page can say how old the picture is by the engine's
// clock alone, whatever the viewer's clock says.
void addPictureTimes(HttpResponse& response, WallTime now);

} // namespace sentrovel
