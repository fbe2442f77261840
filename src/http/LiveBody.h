#pragma once

#include "ConnectionWake.h"

#include <memory>
#include <string>

namespace sentrovel {

// A reply body that goes on while the connection is open (a video): its pieces come from
// elsewhere, and the connection sends the newest whole one each time it has room, so a slow
// client gets fewer pieces, never a growing queue. The reply has no length: it ends when
// the connection closes.
class LiveBody {
public:
    struct Piece {
        std::shared_ptr<const std::string> bytes; // none: nothing new since the last one taken
        bool ended = false;                       // the body is over: the connection closes
    };

    virtual ~LiveBody() = default;
    // Once, before the first take: rung, from any thread, whenever a piece comes or the body ends.
    virtual void attach(std::shared_ptr<ConnectionWake> wake) = 0;
    virtual Piece takeNewest() = 0;
    // The connection is done with the body: its client left, or the server stops.
    virtual void detach() = 0;
};

} // namespace sentrovel
