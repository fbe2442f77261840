#pragma once

#include "base/Clock.h"
#include "base/FailureReport.h"
#include "base/WakeableEpoll.h"
#include "core/MonitorFiles.h"
#include "http/LiveBody.h"
#include "http/WebSessionList.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sentrovel {

class VideoViewer;

struct VideoRelayConfig {
    // Where the monitoring component serves each site's video: this computer, base port + site.
    std::string host = "127.0.0.1";
    int basePort = monitor::videoBasePort;
    // A component that sends no picture for this long (or cannot be reached) is shown as no
    // video, and asked again every retry period while viewers wait.
    std::chrono::milliseconds stallAfter{5000};
    std::chrono::milliseconds retryEvery{1000};
    // One browser watching more sites than this loses its oldest video to the newest.
    std::size_t streamsPerSession = 4;
    // A picture larger than this is no camera's: the component's stream is taken as broken.
    std::size_t largestFrame = 16 * 1024 * 1024;
    // The JPEG shown while a site has no video ("No video from this camera"), asked for each time
    // it is shown, on the relay's thread, so it follows the pages' language; none when unset or empty.
    std::function<std::string()> noVideoPicture;
};

// The sites' videos through the engine: one connection to the monitoring component per site
// watched, however many viewers watch it, closed when the last one leaves. A thread of its own
// reads the components' streams and cuts them into pictures; each picture is handed to every
// viewer of the site, whose connection sends it when it has room (VideoViewer keeps only the
// newest). The viewers' connections stay in the web server's pool and hold no thread. Watching
// keeps a viewer's session alive, pictures or none.
class VideoRelay {
public:
    VideoRelay(VideoRelayConfig config, const Clock& clock, ErrorReport reportError);
    // Ends every viewer still attached; their connections close at their next turn.
    ~VideoRelay();
    VideoRelay(const VideoRelay&) = delete;
    VideoRelay& operator=(const VideoRelay&) = delete;

    // A new viewer of `site` (0 to 4) for `session`; the multipart reply's content type goes with it.
    std::shared_ptr<LiveBody> watch(int site, SessionPtr session);
    static const char* contentType();

    // Connections to the component open now, and viewers attached: for tests and benchmarks.
    std::size_t upstreamCount() const { return upstreamCount_; }
    std::size_t viewerCount() const;

    // The viewer's connection is done with it.
    void leave(VideoViewer& viewer);

private:
    struct Feed;
    void run();
    void step();
    void serveFeed(Feed& feed, unsigned events);
    void connect(Feed& feed);
    void connected(Feed& feed);
    void readPictures(Feed& feed);
    void keepUp(Feed& feed, std::chrono::steady_clock::time_point now);
    void fail(Feed& feed);
    void closeLink(Feed& feed);
    void publish(Feed& feed, std::shared_ptr<const std::string> part);
    void poke();
    int waitMilliseconds() const;
    void endOldestStreamOf(const SessionPtr& session);

    const VideoRelayConfig config_;
    const Clock& clock_;
    const ErrorReport reportError_;
    const WakeableEpoll poll_;
    mutable std::mutex mutex_; // the viewers of every feed, and each feed's latest picture
    std::array<std::unique_ptr<Feed>, monitor::siteCount + 1> feeds_;
    std::uint64_t nextOrder_ = 0;
    std::atomic<std::size_t> upstreamCount_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace sentrovel
