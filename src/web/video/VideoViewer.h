#pragma once

#include "base/Clock.h"
#include "http/LiveBody.h"
#include "http/WebSessionList.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace sentrovel {

class VideoRelay;

// One viewer of a site's video: the relay leaves each new picture here, replacing one the
// viewer's connection has not taken yet, so a slow viewer holds one picture waiting and the
// one being sent, however far behind it is. Each picture handed out keeps the viewer's
// session alive: watching is using the site.
class VideoViewer final : public LiveBody {
public:
    VideoViewer(VideoRelay& relay, int site, SessionPtr session, const Clock& clock, std::uint64_t order);

    void attach(std::shared_ptr<ConnectionWake> wake) override;
    Piece takeNewest() override;
    void detach() override;

    // The relay's side, from any thread.
    void deliver(std::shared_ptr<const std::string> picture);
    void end();

    const int site;
    const SessionPtr session;
    const std::uint64_t order; // joined after every viewer with a smaller one

private:
    void ring(std::unique_lock<std::mutex>& lock);

    VideoRelay& relay_;
    const Clock& clock_;
    std::mutex mutex_;
    std::shared_ptr<const std::string> newest_;
    bool ended_ = false;
    std::shared_ptr<ConnectionWake> wake_;
};

} // namespace sentrovel
