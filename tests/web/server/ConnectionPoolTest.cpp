#include "http/ConnectionPool.h"

#include "support/WaitFor.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sentrovel {
namespace {

using namespace std::chrono_literals;
using test::waitFor;

// One end of a socket pair in the pool; the test writes into the other end.
class PairConnection final : public PooledConnection {
public:
    std::atomic<int> finished{0};

    explicit PairConnection(std::function<bool(const std::string&)> onInput) : onInput_(std::move(onInput)) {
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_), 0);
    }
    ~PairConnection() override {
        ::close(ends_[0]);
        ::close(ends_[1]);
    }
    int descriptor() const override { return ends_[0]; }
    Wait serveReady() override {
        char buffer[256];
        const ssize_t got = ::recv(ends_[0], buffer, sizeof buffer, MSG_DONTWAIT);
        return got > 0 && onInput_(std::string(buffer, static_cast<std::size_t>(got))) ? Wait::ForInput
                                                                                       : Wait::Done;
    }
    void finish() override { ++finished; }
    void send(const std::string& text) {
        ASSERT_EQ(::send(ends_[1], text.data(), text.size(), 0), ssize_t(text.size()));
    }

private:
    std::function<bool(const std::string&)> onInput_;
    int ends_[2] = {-1, -1};
};

ConnectionPoolConfig poolConfig(std::chrono::milliseconds blockedAfter, std::chrono::milliseconds spareIdle,
                                std::size_t maxWorkers = 64) {
    ConnectionPoolConfig config;
    config.baseWorkers = 2;
    config.blockedAfter = blockedAfter;
    config.spareIdle = spareIdle;
    config.maxWorkers = maxWorkers;
    return config;
}

TEST(ConnectionPool, ServesEachInputUntilTheConnectionIsDone) {
    ConnectionPool pool(poolConfig(50ms, 2000ms));
    std::mutex mutex;
    std::string seen;
    PairConnection connection([&](const std::string& input) {
        std::lock_guard lock(mutex);
        seen += input;
        return input != "bye";
    });
    ASSERT_TRUE(pool.watch(connection, ConnectionPool::FirstTurn::OnInput));
    EXPECT_EQ(pool.workerCount(), 2u);
    for (const std::string piece : {"one ", "two "}) {
        connection.send(piece);
        ASSERT_TRUE(waitFor([&] {
            std::lock_guard lock(mutex);
            return seen.ends_with(piece);
        }));
    }
    EXPECT_EQ(connection.finished, 0) << "a connection that wants more stays in the pool";
    connection.send("bye");
    ASSERT_TRUE(waitFor([&] { return connection.finished == 1; }));
    EXPECT_EQ(seen, "one two bye");
}

TEST(ConnectionPool, AWorkerJoinsOnlyWhenEveryWorkerIsBlockedAndASpareOneLeaves) {
    ConnectionPool pool(poolConfig(30ms, 100ms));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> blocked{0};
    const auto blockThenFinish = [&](const std::string&) {
        ++blocked;
        released.wait();
        return false;
    };
    PairConnection first(blockThenFinish), second(blockThenFinish);
    std::atomic<bool> thirdServed{false};
    PairConnection third([&](const std::string&) {
        thirdServed = true;
        return false;
    });
    for (PairConnection* connection : {&first, &second, &third})
        ASSERT_TRUE(pool.watch(*connection, ConnectionPool::FirstTurn::OnInput));

    first.send("x");
    ASSERT_TRUE(waitFor([&] { return blocked == 1; }));
    std::this_thread::sleep_for(60ms);
    pool.addWorkerIfAllBlocked();
    EXPECT_EQ(pool.workerCount(), 2u) << "one worker is still free";

    second.send("x");
    ASSERT_TRUE(waitFor([&] { return blocked == 2; }));
    third.send("x");
    std::this_thread::sleep_for(60ms);
    EXPECT_FALSE(thirdServed) << "both workers are blocked";
    pool.addWorkerIfAllBlocked();
    EXPECT_EQ(pool.workerCount(), 3u);
    EXPECT_TRUE(waitFor([&] { return thirdServed.load(); }));

    release.set_value();
    ASSERT_TRUE(waitFor([&] { return first.finished + second.finished + third.finished == 3; }));
    EXPECT_TRUE(waitFor([&] { return pool.workerCount() == 2; })) << "the spare worker leaves when idle";
}

TEST(ConnectionPool, AConnectionThatFailsIsReportedAndEndsAloneTheWorkersGoOn) {
    std::mutex mutex;
    std::vector<std::string> reports;
    ConnectionPoolConfig config = poolConfig(50ms, 2000ms);
    config.reportError = [&](std::string text) {
        std::lock_guard lock(mutex);
        reports.push_back(std::move(text));
    };
    ConnectionPool pool(config);
    PairConnection failing([](const std::string&) -> bool { throw std::runtime_error("broken"); });
    std::atomic<int> served{0};
    PairConnection healthy([&](const std::string&) { return ++served < 3; });
    for (PairConnection* connection : {&failing, &healthy})
        ASSERT_TRUE(pool.watch(*connection, ConnectionPool::FirstTurn::OnInput));
    failing.send("x");
    ASSERT_TRUE(waitFor([&] { return failing.finished == 1; }));
    for (int i = 1; i <= 3; ++i) {
        healthy.send("y");
        ASSERT_TRUE(waitFor([&] { return served == i; }));
    }
    ASSERT_TRUE(waitFor([&] { return healthy.finished == 1; })) << "out of the pool before it goes away";
    std::lock_guard lock(mutex);
    EXPECT_EQ(reports, std::vector<std::string>{"Web server connection: broken"});
}

TEST(ConnectionPool, BlockedWorkersGrowThePoolNoFurtherThanItsCeiling) {
    ConnectionPool pool(poolConfig(20ms, 2000ms, 3));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> blocked{0};
    const auto block = [&](const std::string&) {
        ++blocked;
        released.wait();
        return false;
    };
    std::vector<std::unique_ptr<PairConnection>> connections;
    for (int i = 0; i < 4; ++i) {
        connections.push_back(std::make_unique<PairConnection>(block));
        ASSERT_TRUE(pool.watch(*connections.back(), ConnectionPool::FirstTurn::OnInput));
        connections.back()->send("x");
    }
    ASSERT_TRUE(waitFor([&] {
        pool.addWorkerIfAllBlocked();
        return blocked == 3;
    }));
    std::this_thread::sleep_for(60ms);
    pool.addWorkerIfAllBlocked();
    EXPECT_EQ(pool.workerCount(), 3u);
    EXPECT_EQ(blocked, 3) << "the fourth waits for a worker";
    release.set_value();
    EXPECT_TRUE(waitFor([&] { return blocked == 4; }));
    EXPECT_TRUE(waitFor([&] {
        return std::all_of(connections.begin(), connections.end(), [](auto& c) { return c->finished == 1; });
    }));
}

} // namespace
} // namespace sentrovel
