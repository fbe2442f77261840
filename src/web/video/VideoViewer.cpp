#include "VideoViewer.h"

#include "VideoRelay.h"
#include "http/WebSession.h"

namespace sentrovel {

VideoViewer::VideoViewer(VideoRelay& relay, int site, SessionPtr session, const Clock& clock,
                         std::uint64_t order)
    : site(site), session(std::move(session)), order(order), relay_(relay), clock_(clock) {}

void VideoViewer::attach(std::shared_ptr<ConnectionWake> wake) {
    std::unique_lock lock(mutex_);
    wake_ = std::move(wake);
    if (newest_ || ended_)
        ring(lock);
}

LiveBody::Piece VideoViewer::takeNewest() {
    Piece piece;
    {
        std::lock_guard lock(mutex_);
        piece.bytes = std::move(newest_);
        newest_.reset();
        piece.ended = ended_;
    }
    // A session ended meanwhile (a logout) ends its video too.
    if (session->ended())
        return {nullptr, true};
    if (piece.bytes)
        session->touch(clock_.now());
    return piece;
}

void VideoViewer::detach() {
    relay_.leave(*this);
}

void VideoViewer::deliver(std::shared_ptr<const std::string> picture) {
    std::unique_lock lock(mutex_);
    newest_ = std::move(picture);
    ring(lock);
}

void VideoViewer::end() {
    std::unique_lock lock(mutex_);
    ended_ = true;
    ring(lock);
}

// Rung outside the lock: the wake may give the connection its turn at once, on another worker.
void VideoViewer::ring(std::unique_lock<std::mutex>& lock) {
    const std::shared_ptr<ConnectionWake> wake = wake_;
    lock.unlock();
    if (wake)
        wake->ring();
}

} // namespace sentrovel
