#include "VideoRelay.h"

#include "MjpegReader.h"
#include "VideoViewer.h"
#include "base/FileDescriptor.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <optional>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace sentrovel {

namespace {

using Steady = std::chrono::steady_clock;

constexpr const char* multipartType = "multipart/x-mixed-replace; boundary=sentrovelframe";
constexpr std::string_view delimiter = "--sentrovelframe";
// The epoll key of the poke; a feed's key is its site.
constexpr std::uint64_t pokeKey = ~std::uint64_t{0};
// Reads of one feed in a row before the others get their turn.
constexpr int readsPerTurn = 16;
constexpr std::size_t readSize = 65536;
// How often the viewers' sessions are kept alive while their camera sends nothing; well below any
// session time-out a key allows (a second and up).
constexpr std::chrono::milliseconds sessionsTouchedEvery{500};

// One picture as a part of the multipart reply, made once for every viewer.
std::shared_ptr<const std::string> partOf(std::string_view jpeg) {
    auto part = std::make_shared<std::string>();
    part->reserve(jpeg.size() + 96);
    part->append(delimiter)
        .append("\r\nContent-Type: image/jpeg\r\nContent-Length: ")
        .append(std::to_string(jpeg.size()))
        .append("\r\n\r\n")
        .append(jpeg)
        .append("\r\n");
    return part;
}

} // namespace

struct VideoRelay::Feed {
    Feed(int site, std::size_t largestFrame) : site(site), reader(largestFrame) {}
    const int site;
    // The relay thread's alone.
    enum class Link { Down, Connecting, Streaming };
    Link link = Link::Down;
    FileDescriptor socket;
    MjpegReader reader;
    Steady::time_point lastNews;  // the last picture, or the start of the connection
    Steady::time_point retryAt;   // while down: when to connect again
    Steady::time_point noVideoAt; // while down: when the viewers were last shown no video
    bool showingNoVideo = false;
    // Under the relay's lock.
    std::vector<std::shared_ptr<VideoViewer>> viewers;
    std::shared_ptr<const std::string> latest; // for a viewer who joins
};

VideoRelay::VideoRelay(VideoRelayConfig config, const Clock& clock, ErrorReport reportError)
    : config_(std::move(config)), clock_(clock), reportError_(std::move(reportError)), poll_(pokeKey) {
    for (int site = 0; site <= monitor::siteCount; ++site)
        feeds_[static_cast<std::size_t>(site)] = std::make_unique<Feed>(site, config_.largestFrame);
    thread_ = std::thread([this] { run(); });
}

VideoRelay::~VideoRelay() {
    stopping_ = true;
    poke();
    thread_.join();
}

const char* VideoRelay::contentType() {
    return multipartType;
}

std::shared_ptr<LiveBody> VideoRelay::watch(int site, SessionPtr session) {
    if (site < 0 || site > monitor::siteCount || !session)
        return nullptr;
    std::shared_ptr<VideoViewer> viewer;
    {
        std::lock_guard lock(mutex_);
        endOldestStreamOf(session);
        viewer = std::make_shared<VideoViewer>(*this, site, std::move(session), clock_, nextOrder_++);
        Feed& feed = *feeds_[static_cast<std::size_t>(site)];
        feed.viewers.push_back(viewer);
        // The picture the others see now, at once, rather than at the next one.
        if (feed.latest)
            viewer->deliver(feed.latest);
    }
    poke();
    return viewer;
}

// With the lock held: makes room for one more stream of the session.
void VideoRelay::endOldestStreamOf(const SessionPtr& session) {
    std::size_t streams = 0;
    std::vector<std::shared_ptr<VideoViewer>>* oldestIn = nullptr;
    std::vector<std::shared_ptr<VideoViewer>>::iterator oldest;
    for (auto& feed : feeds_) {
        for (auto viewer = feed->viewers.begin(); viewer != feed->viewers.end(); ++viewer) {
            if ((*viewer)->session != session)
                continue;
            ++streams;
            if (!oldestIn || (*viewer)->order < (*oldest)->order) {
                oldestIn = &feed->viewers;
                oldest = viewer;
            }
        }
    }
    if (streams < config_.streamsPerSession || !oldestIn)
        return;
    (*oldest)->end();
    oldestIn->erase(oldest);
}

void VideoRelay::leave(VideoViewer& viewer) {
    {
        std::lock_guard lock(mutex_);
        auto& viewers = feeds_[static_cast<std::size_t>(viewer.site)]->viewers;
        viewers.erase(std::remove_if(viewers.begin(), viewers.end(),
                                     [&viewer](const auto& each) { return each.get() == &viewer; }),
                      viewers.end());
    }
    poke();
}

std::size_t VideoRelay::viewerCount() const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const auto& feed : feeds_)
        count += feed->viewers.size();
    return count;
}

void VideoRelay::poke() {
    poll_.wake();
}

void VideoRelay::run() {
    while (!stopping_) {
        try {
            step();
        } catch (...) {
            // Out of memory, say: the relay goes on, and the next turn may go better.
            reportError(reportError_, describeCurrentException("Video relay"));
        }
    }
    for (auto& feed : feeds_)
        closeLink(*feed);
}

void VideoRelay::step() {
    epoll_event events[monitor::siteCount + 2];
    const int ready =
        ::epoll_wait(poll_.descriptor(), events, static_cast<int>(std::size(events)), waitMilliseconds());
    for (int i = 0; i < ready; ++i) {
        if (events[i].data.u64 == pokeKey) {
            poll_.drain();
        } else {
            serveFeed(*feeds_[static_cast<std::size_t>(events[i].data.u64)], events[i].events);
        }
    }
    const Steady::time_point now = Steady::now();
    for (auto& feed : feeds_)
        keepUp(*feed, now);
}

// Until the first thing a watched feed has to do on its own; forever while nobody watches.
int VideoRelay::waitMilliseconds() const {
    std::optional<Steady::time_point> next;
    {
        std::lock_guard lock(mutex_);
        for (const auto& feed : feeds_) {
            if (feed->viewers.empty())
                continue;
            const Steady::time_point due = feed->link == Feed::Link::Down
                                               ? std::min(feed->retryAt, feed->noVideoAt + config_.stallAfter)
                                               : feed->lastNews + config_.stallAfter;
            next = next ? std::min(*next, due) : due;
        }
    }
    if (!next)
        return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - Steady::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, sessionsTouchedEvery.count()));
}

void VideoRelay::keepUp(Feed& feed, Steady::time_point now) {
    bool watched = false;
    {
        std::lock_guard lock(mutex_);
        watched = !feed.viewers.empty();
        if (!watched)
            feed.latest.reset();
        // A viewer waiting on a silent camera is watching all the same: the session stays.
        const WallTime wallNow = clock_.now();
        for (const auto& viewer : feed.viewers)
            viewer->session->touch(wallNow);
    }
    if (!watched) {
        // The next viewer finds the component asked at once, and its picture fresh.
        closeLink(feed);
        feed.retryAt = {};
        feed.showingNoVideo = false;
        return;
    }
    switch (feed.link) {
    case Feed::Link::Down:
        if (now >= feed.retryAt)
            connect(feed);
        else if (now - feed.noVideoAt >= config_.stallAfter)
            fail(feed); // shown again now and then: it also finds viewers who left
        break;
    case Feed::Link::Connecting:
    case Feed::Link::Streaming:
        if (now - feed.lastNews >= config_.stallAfter)
            fail(feed);
        break;
    }
}

void VideoRelay::connect(Feed& feed) {
    feed.reader = MjpegReader(config_.largestFrame);
    feed.lastNews = Steady::now();
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        fail(feed);
        return;
    }
    feed.socket = FileDescriptor(descriptor);
    ++upstreamCount_;
    feed.link = Feed::Link::Connecting;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(config_.basePort + feed.site));
    epoll_event event{};
    event.events = EPOLLOUT;
    event.data.u64 = static_cast<std::uint64_t>(feed.site);
    if (::inet_pton(AF_INET, config_.host.c_str(), &address.sin_addr) != 1 ||
        (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
         errno != EINPROGRESS) ||
        ::epoll_ctl(poll_.descriptor(), EPOLL_CTL_ADD, descriptor, &event) != 0)
        fail(feed);
}

void VideoRelay::serveFeed(Feed& feed, unsigned events) {
    (void)events; // what happened is found by reading, or by the connection's error
    if (feed.link == Feed::Link::Connecting)
        connected(feed);
    else if (feed.link == Feed::Link::Streaming)
        readPictures(feed);
}

void VideoRelay::connected(Feed& feed) {
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(feed.socket.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
        fail(feed);
        return;
    }
    const std::string request = "GET / HTTP/1.1\r\nHost: " + config_.host + ":" +
                                std::to_string(config_.basePort + feed.site) +
                                "\r\nConnection: close\r\n\r\n";
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.u64 = static_cast<std::uint64_t>(feed.site);
    // A fresh connection takes a request this short whole.
    if (::send(feed.socket.get(), request.data(), request.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(request.size()) ||
        ::epoll_ctl(poll_.descriptor(), EPOLL_CTL_MOD, feed.socket.get(), &event) != 0) {
        fail(feed);
        return;
    }
    feed.link = Feed::Link::Streaming;
    feed.lastNews = Steady::now();
}

void VideoRelay::readPictures(Feed& feed) {
    thread_local std::string buffer(readSize, '\0');
    std::shared_ptr<const std::string> newest;
    const auto picture = [&newest](std::string_view jpeg) { newest = partOf(jpeg); };
    bool failed = false;
    for (int reads = 0; reads < readsPerTurn; ++reads) {
        const ssize_t got = ::recv(feed.socket.get(), buffer.data(), buffer.size(), 0);
        if (got > 0) {
            if (feed.reader.take(std::string_view(buffer.data(), static_cast<std::size_t>(got)), picture) ==
                MjpegReader::Status::Invalid) {
                failed = true;
                break;
            }
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        failed = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    // Pictures that came together: only the newest is worth sending.
    if (newest) {
        feed.lastNews = Steady::now();
        feed.showingNoVideo = false;
        publish(feed, std::move(newest));
    }
    if (failed)
        fail(feed);
}

void VideoRelay::fail(Feed& feed) {
    closeLink(feed);
    const Steady::time_point now = Steady::now();
    feed.retryAt = now + config_.retryEvery;
    if (feed.showingNoVideo && now - feed.noVideoAt < config_.stallAfter)
        return;
    feed.showingNoVideo = true;
    feed.noVideoAt = now;
    if (!config_.noVideoPicture)
        return;
    if (const std::string picture = config_.noVideoPicture(); !picture.empty())
        publish(feed, partOf(picture));
}

void VideoRelay::closeLink(Feed& feed) {
    if (feed.socket.valid()) {
        feed.socket = FileDescriptor(); // closing it takes it out of the epoll set
        --upstreamCount_;
    }
    feed.link = Feed::Link::Down;
}

void VideoRelay::publish(Feed& feed, std::shared_ptr<const std::string> part) {
    std::lock_guard lock(mutex_);
    feed.latest = part;
    for (const auto& viewer : feed.viewers)
        viewer->deliver(part);
}

} // namespace sentrovel
