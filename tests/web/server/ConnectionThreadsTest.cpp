/*
 * Tests the pool of threads that runs connection jobs. A thread that has finished a job and gone
 * idle takes the next one, so no new thread starts. Jobs that are all running at once each get a
 * thread of their own. Idle threads end once their wait runs out, and no more than the limit are
 * left waiting.
 */
#include "web/server/ConnectionThreads.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace sentrovel {
namespace {

using namespace std::chrono_literals;

TEST(ConnectionThreads, AFinishedThreadTakesTheNextJobAndConcurrentJobsGetTheirOwn) {
    ConnectionThreads threads(256 * 1024, 2000ms, 4);
    std::mutex mutex;
    std::set<std::thread::id> seen;
    for (int i = 0; i < 5; ++i) {
        std::promise<void> done;
        ASSERT_TRUE(threads.run([&] {
            std::lock_guard lock(mutex);
            seen.insert(std::this_thread::get_id());
            done.set_value();
        }));
        // The job sets the promise before it returns, so its thread may not be idle yet; the loop
        // below polls idleCount for up to about a second.
        done.get_future().wait();
        // The thread waits for the next job only after this one has returned.
        for (int wait = 0; wait < 1000 && threads.idleCount() != 1; ++wait)
            std::this_thread::sleep_for(1ms);
    }
    // All five jobs ran on one thread: each arrived after the last had gone idle, within the 2000
    // ms wait.
    EXPECT_EQ(threads.threadCount(), 1u);
    EXPECT_EQ(seen.size(), 1u);

    // Jobs never wait for each other: eight that block until all eight run need eight threads.
    std::atomic<int> running{0};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    for (int i = 0; i < 8; ++i) {
        // The shared_future is captured by value, so all eight jobs wait on the same release.
        ASSERT_TRUE(threads.run([&running, released] {
            ++running;
            released.wait();
        }));
    }
    for (int wait = 0; wait < 2000 && running < 8; ++wait)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(running, 8);
    // The idle limit of 4 bounds only waiting threads: eight busy jobs still get eight threads.
    EXPECT_EQ(threads.threadCount(), 8u);
    release.set_value();
}

TEST(ConnectionThreads, IdleThreadsEndAfterTheirWaitAndAtMostTheLimitWait) {
    ConnectionThreads threads(256 * 1024, 50ms, 2);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(threads.run([released] { released.wait(); }));
    release.set_value();
    // Once released, all four go idle; with an idle limit of 2, the extra two end at once, and the
    // rest end after the 50 ms wait.
    for (int wait = 0; wait < 100 && threads.threadCount() > 2; ++wait)
        std::this_thread::sleep_for(1ms);
    EXPECT_LE(threads.threadCount(), 2u);
    for (int wait = 0; wait < 1000 && threads.threadCount() > 0; ++wait)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(threads.threadCount(), 0u);
}

} // namespace
} // namespace sentrovel
