/*
 * ConnectionPool is driven with socket pairs. The pool watches one end, and the test writes into
 * the other to make input arrive. Each connection's serveReady returns a Wait that sets what
 * follows: ForInput to be watched again, Done to be finished, or Parked to wait for a wake(). The
 * tests cover serving until done, and adding a worker only when every worker has been blocked past
 * blockedAfter, up to maxWorkers. They also cover spare workers leaving after spareIdle, a failing
 * connection being reported and finished alone, and no connection ever having two turns at once.
 */
#include "http/ConnectionPool.h"

#include "support/WaitFor.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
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
class SocketPairConnection : public PooledConnection {
public:
    // finish() increments this, and tests wait for it to reach exactly 1.
    std::atomic<int> finished{0};

    // Both ends are closed in the destructor. The pool only ever sees ends_[0].
    SocketPairConnection() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_), 0); }
    ~SocketPairConnection() override {
        ::close(ends_[0]);
        ::close(ends_[1]);
    }
    int descriptor() const override { return ends_[0]; }
    void finish() override { ++finished; }
    void send(const std::string& text) {
        // ASSERT_EQ returns from this void function on a short send, so the failure is recorded
        // and the test goes on.
        ASSERT_EQ(::send(ends_[1], text.data(), text.size(), 0), ssize_t(text.size()));
    }
    // Once the buffered bytes are read, recv on the pool's end returns 0, and both read modes
    // answer Done.
    void endSending() { ::shutdown(ends_[1], SHUT_WR); }

private:
    int ends_[2] = {-1, -1};
};

// One that takes all that arrived reads until a short read, as a plain HTTP connection does, and
// is watched for arrivals between its turns.
class PairConnection final : public SocketPairConnection {
public:
    enum class Reads { Some, All };
    // serveReady increments this when a turn starts while another turn is still on. Tests expect
    // it to stay at 0.
    std::atomic<int> overlappingTurns{0};

    explicit PairConnection(std::function<bool(const std::string&)> onInput, Reads reads = Reads::Some)
        : onInput_(std::move(onInput)), reads_(reads) {}
    bool takesAllArrived() const override { return reads_ == Reads::All; }
    Wait serveReady() override {
        // exchange sets the flag and returns its old value in one step, so two concurrent turns
        // cannot both see false.
        if (inTurn_.exchange(true))
            ++overlappingTurns;
        const Wait wait = reads_ == Reads::All ? readAll() : readSome();
        inTurn_ = false;
        return wait;
    }

private:
    Wait readSome() {
        char buffer[256];
        // One nonblocking recv of up to 256 bytes is done per turn. No bytes, whether from EAGAIN,
        // an error or the peer's shutdown, ends the connection with Done.
        const ssize_t got = ::recv(descriptor(), buffer, sizeof buffer, MSG_DONTWAIT);
        return got > 0 && onInput_(std::string(buffer, static_cast<std::size_t>(got))) ? Wait::ForInput
                                                                                       : Wait::Done;
    }
    // This keeps reading until the socket is drained. EAGAIN means nothing more has arrived, so
    // the connection waits for input.
    Wait readAll() {
        char buffer[256];
        while (true) {
            const ssize_t got = ::recv(descriptor(), buffer, sizeof buffer, MSG_DONTWAIT);
            if (got < 0 && errno == EAGAIN)
                return Wait::ForInput;
            // A read of 0 after endSending, any other error, or onInput answering false finishes
            // the connection.
            if (got <= 0 || !onInput_(std::string(buffer, static_cast<std::size_t>(got))))
                return Wait::Done;
            // A short read is taken as having emptied the socket, so no further recv is tried. Ten
            // bytes sent give one read of 10, below 256.
            if (got < ssize_t(sizeof buffer))
                return Wait::ForInput;
        }
    }

    std::function<bool(const std::string&)> onInput_;
    const Reads reads_;
    std::atomic<bool> inTurn_{false};
};

ConnectionPoolConfig poolConfig(std::chrono::milliseconds blockedAfter, std::chrono::milliseconds spareIdle,
                                std::size_t maxWorkers = 64) {
    ConnectionPoolConfig config;
    // Every pool in these tests starts with two workers.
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
        // Input "bye" makes onInput answer false, which ends the connection.
        return input != "bye";
    });
    ASSERT_TRUE(pool.watch(connection, ConnectionPool::FirstTurn::OnInput));
    // watch() adds no worker: the pool starts at baseWorkers.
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
    // Waiting 60ms passes blockedAfter of 30ms for the first worker, but the second is still free.
    std::this_thread::sleep_for(60ms);
    pool.addWorkerIfAllBlocked();
    EXPECT_EQ(pool.workerCount(), 2u) << "one worker is still free";

    second.send("x");
    ASSERT_TRUE(waitFor([&] { return blocked == 2; }));
    third.send("x");
    // This is longer than blockedAfter, so both workers count as blocked before the call below.
    std::this_thread::sleep_for(60ms);
    EXPECT_FALSE(thirdServed) << "both workers are blocked";
    pool.addWorkerIfAllBlocked();
    EXPECT_EQ(pool.workerCount(), 3u);
    EXPECT_TRUE(waitFor([&] { return thirdServed.load(); }));

    release.set_value();
    ASSERT_TRUE(waitFor([&] { return first.finished + second.finished + third.finished == 3; }));
    // After release, the third worker has no work, and it leaves once idle past spareIdle of
    // 100ms.
    EXPECT_TRUE(waitFor([&] { return pool.workerCount() == 2; })) << "the spare worker leaves when idle";
}

TEST(ConnectionPool, AConnectionThatFailsIsReportedAndEndsAloneTheWorkersGoOn) {
    std::mutex mutex;
    std::vector<std::string> reports;
    ConnectionPoolConfig config = poolConfig(50ms, 2000ms);
    // The pool reports failures as "Web server connection: " followed by the exception's text.
    config.reportError = [&](std::string text) {
        std::lock_guard lock(mutex);
        reports.push_back(std::move(text));
    };
    ConnectionPool pool(config);
    PairConnection failing([](const std::string&) -> bool { throw std::runtime_error("broken"); });
    std::atomic<int> served{0};
    // The third input makes ++served < 3 false, so healthy finishes after three turns.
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
    // addWorkerIfAllBlocked is called on every poll, so the pool grows from 2 to 3 workers as they
    // block.
    ASSERT_TRUE(waitFor([&] {
        pool.addWorkerIfAllBlocked();
        return blocked == 3;
    }));
    std::this_thread::sleep_for(60ms);
    // The ceiling of 3 holds even though all three workers are blocked and a fourth connection
    // waits.
    pool.addWorkerIfAllBlocked();
    EXPECT_EQ(pool.workerCount(), 3u);
    EXPECT_EQ(blocked, 3) << "the fourth waits for a worker";
    release.set_value();
    EXPECT_TRUE(waitFor([&] { return blocked == 4; }));
    EXPECT_TRUE(waitFor([&] {
        return std::all_of(connections.begin(), connections.end(), [](auto& c) { return c->finished == 1; });
    }));
}

TEST(ConnectionPool, ConnectionsWatchedForArrivalsMissNothingAndHaveOneTurnAtATime) {
    ConnectionPool pool(poolConfig(50ms, 2000ms));
    constexpr int connectionCount = 8, messages = 300;
    std::atomic<std::size_t> received{0};
    std::vector<std::unique_ptr<PairConnection>> connections;
    for (int i = 0; i < connectionCount; ++i) {
        connections.push_back(std::make_unique<PairConnection>(
            [&](const std::string& input) {
                received += input.size();
                return true;
            },
            PairConnection::Reads::All));
        // AtOnce gives each connection a first turn without waiting for input.
        ASSERT_TRUE(pool.watch(*connections.back(), ConnectionPool::FirstTurn::AtOnce));
    }
    // Bytes keep coming while their connections' turns are on, from several threads at once.
    std::vector<std::thread> clients;
    // Two threads send at once, one to the even-numbered connections and one to the odd, while
    // turns are running.
    for (int half = 0; half < 2; ++half)
        clients.emplace_back([&, half] {
            for (int message = 0; message < messages; ++message)
                for (int i = half; i < connectionCount; i += 2)
                    connections[i]->send("0123456789");
        });
    for (std::thread& client : clients)
        client.join();
    // 8 connections times 300 messages times 10 bytes gives 24000 bytes.
    const std::size_t sent = std::size_t{connectionCount} * messages * 10;
    EXPECT_TRUE(waitFor([&] { return received == sent; })) << received << " of " << sent;
    // The client's end comes with its last bytes: both are taken, and the connection is done with.
    for (auto& connection : connections) {
        connection->send("last");
        connection->endSending();
    }
    EXPECT_TRUE(waitFor([&] {
        return std::all_of(connections.begin(), connections.end(), [](auto& c) { return c->finished == 1; });
    }));
    // Each connection also took its 4 bytes of "last" before seeing the end: 24000 + 8 * 4 =
    // 24032.
    EXPECT_EQ(received, sent + connectionCount * 4);
    for (auto& connection : connections)
        EXPECT_EQ(connection->overlappingTurns, 0);
}

TEST(ConnectionPool, AReadyConnectionIsServedWhileAWorkerIsBlockedOnAnotherThatKeepsSending) {
    ConnectionPool pool(poolConfig(50ms, 2000ms));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> blockedTurns{0};
    std::atomic<std::size_t> blockedReceived{0};
    for (const auto reads : {PairConnection::Reads::Some, PairConnection::Reads::All}) {
        SCOPED_TRACE(reads == PairConnection::Reads::All ? "watched for arrivals" : "armed each turn");
        PairConnection blocking(
            [&](const std::string& input) {
                blockedReceived += input.size();
                // Only the first turn blocks, holding one of the two workers until release.
                if (++blockedTurns == 1)
                    released.wait();
                return true;
            },
            reads);
        std::atomic<int> served{0};
        PairConnection ready(
            [&](const std::string&) {
                ++served;
                return true;
            },
            reads);
        for (PairConnection* connection : {&blocking, &ready})
            ASSERT_TRUE(pool.watch(*connection, ConnectionPool::FirstTurn::OnInput));
        blocking.send("x");
        ASSERT_TRUE(waitFor([&] { return blockedTurns == 1; }));
        // More for the blocked connection: no other worker may wait for its turn.
        blocking.send("yy");
        for (int i = 1; i <= 5; ++i) {
            ready.send("z");
            ASSERT_TRUE(waitFor([&] { return served == i; })) << "turn " << i;
        }
        // The free worker served ready, so no worker was added.
        EXPECT_EQ(pool.workerCount(), 2u);
        release.set_value();
        // The blocked turn's 1 byte plus the 2 sent meanwhile make 3.
        EXPECT_TRUE(waitFor([&] { return blockedReceived == 3; })) << "the bytes sent meanwhile are taken";
        EXPECT_EQ(blocking.overlappingTurns, 0);
        blocking.endSending();
        ready.endSending();
        ASSERT_TRUE(waitFor([&] { return blocking.finished == 1 && ready.finished == 1; }));
        // The promise and its shared future are replaced so the second read mode starts
        // unreleased. blockedTurns is reset so its first turn blocks again.
        release = std::promise<void>();
        released = release.get_future().share();
        blockedTurns = 0;
        blockedReceived = 0;
    }
}

// Watched for arrivals until it parks; then only a wake gives it a turn. Its first turn is rung
// from another thread before it ends, as a video frame may come while its viewer parks.
class ParkingConnection final : public SocketPairConnection {
public:
    explicit ParkingConnection(ConnectionPool& pool) : pool_(pool) {}
    bool takesAllArrived() const override { return true; }
    Wait serveReady() override {
        // On turn 1, a wake is rung from another thread and joined before this turn returns
        // Parked. The pool must keep that wake for after the turn.
        const int turn = ++turns;
        if (turn == 1)
            std::thread([this] { pool_.wake(*this); }).join();
        // Turns 1 and 2 park, and turn 3 ends the connection.
        return turn < 3 ? Wait::Parked : Wait::Done;
    }

    std::atomic<int> turns{0};

private:
    ConnectionPool& pool_;
};

TEST(ConnectionPool, AParkedConnectionHasATurnForEachWakeAndNoneForArrivals) {
    ConnectionPool pool(poolConfig(50ms, 2000ms));
    ParkingConnection connection(pool);
    ASSERT_TRUE(pool.watch(connection, ConnectionPool::FirstTurn::OnInput));
    connection.send("x");
    // Turn 2 comes only from the wake rung during turn 1, since no more input was sent.
    ASSERT_TRUE(waitFor([&] { return connection.turns == 2; })) << "the wake rung during the first turn";
    connection.send("y");
    std::this_thread::sleep_for(60ms);
    // Arriving bytes give no turn to a parked connection.
    EXPECT_EQ(connection.turns, 2) << "parked: watched for nothing";
    // This explicit wake gives turn 3, which answers Done and gets finish().
    pool.wake(connection);
    ASSERT_TRUE(waitFor([&] { return connection.finished == 1; }));
    EXPECT_EQ(connection.turns, 3);
}

} // namespace
} // namespace sentrovel
