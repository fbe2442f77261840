#pragma once

#include "base/FailureReport.h"
#include "base/WakeableEpoll.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

namespace sentrovel {

struct TurnSlot;

// A connection waiting in the pool for its client.
class PooledConnection {
public:
    // Parked: for nothing the pool watches; whoever has news for it calls ConnectionPool::wake.
    enum class Wait { ForInput, ForRoom, Parked, Done };

    virtual ~PooledConnection() = default;
    virtual int descriptor() const = 0;
    // Does what its readiness allows without waiting: serves what has arrived (or the
    // client's leaving), or sends more of a reply the client was slow to take.
    // Answers what to wait for next, or Done when the connection is done with.
    virtual Wait serveReady() = 0;
    // Once done with, on the worker that served it last; it may delete itself.
    virtual void finish() = 0;
    // True when a turn that answers ForInput has always taken everything that had arrived (a
    // plain socket read up to a short read): the pool then watches it for new arrivals without
    // arming it again after every turn. False where bytes may wait unseen (inside a TLS layer).
    virtual bool takesAllArrived() const { return false; }

private:
    friend class ConnectionPool;
    TurnSlot* slot_ = nullptr; // the pool's, while it watches the connection
};

struct ConnectionPoolConfig {
    std::size_t stackSize = 256 * 1024;
    std::size_t baseWorkers = 2;
    // A worker on one connection this long counts as blocked (a handler waiting on
    // the main thread); when every worker is, another starts, up to the ceiling.
    std::chrono::milliseconds blockedAfter{50};
    std::size_t maxWorkers = 64;
    // A worker beyond the base ends after this long without work.
    std::chrono::milliseconds spareIdle{2000};
    // Failures a worker survives: a connection's error ends that connection only.
    ErrorReport reportError;
};

// Connections wait in one epoll set, costing no thread, whether for their next
// request or for room to send the rest of a reply; a few worker threads serve
// whichever is ready, a request from its parsing to its reply on one thread.
// Nothing a client does or fails to do holds a worker: only a handler that waits
// (on the main thread) does, and for those the pool grows up to its ceiling.
// A connection that reads all that has arrived stays watched for new arrivals between
// turns (edge-triggered); one whose bytes may wait unseen is armed again for each turn
// (one-shot). Either way a connection has one turn at a time: each watched connection
// has a slot whose count of asked turns hands the turn over, and whose round tells an
// event of a connection gone (or re-watched since) from a live one.
// A thread per connection would put every request through a thread wake-up,
// which on a busy machine costs more than the request itself.
class ConnectionPool {
public:
    explicit ConnectionPool(const ConnectionPoolConfig& config);
    // Waits for every worker: the connections must be finished first.
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    enum class FirstTurn { AtOnce, OnInput };
    // Serves `connection` whenever it is ready (and at once, if asked, as a new
    // client's connection wants); false when the system refuses.
    bool watch(PooledConnection& connection, FirstTurn first);
    // Gives a parked connection its next turn once its client has room. Only for a connection
    // whose last turn answered Parked, once per park (see ConnectionWake): never two turns at once.
    void wake(PooledConnection& connection);
    // Starts a worker when every worker is blocked and the ceiling allows; call it now and then.
    void addWorkerIfAllBlocked();
    std::size_t workerCount() const;
    std::size_t stackSize() const { return config_.stackSize; }
    std::size_t maxWorkers() const { return config_.maxWorkers; }

private:
    using Slot = TurnSlot;
    struct Worker {
        // Steady-clock ticks since the worker took its connection; 0 while it waits.
        std::atomic<long long> busySince{0};
    };
    // With the lock held.
    bool startWorker();
    void work(Worker& worker);
    // False once the worker has left the pool.
    bool serveNext(Worker& worker);
    // Turns of the slot's connection until it waits again, with the turn claimed.
    void serve(Slot& slot);
    // Watches the connection for what it waits for next; false when the system refuses.
    bool watchFor(Slot& slot, PooledConnection::Wait wait);
    // With the slots' lock held.
    Slot& takeSlot(PooledConnection& connection);
    void releaseSlot(Slot& slot);
    // A spare worker that found no work leaves; false for one of the base.
    bool leaveIfSpare(Worker& worker);
    void leave(Worker& worker);
    // With the lock held.
    void remove(Worker& worker);

    const ConnectionPoolConfig config_;
    const WakeableEpoll poll_; // its wake-up (key 0) stays readable once the pool closes
    mutable std::mutex mutex_;
    std::condition_variable allEnded_;
    std::list<Worker> workers_;
    std::mutex slotsMutex_;
    std::vector<std::unique_ptr<Slot>>
        slots_; // never freed while the pool lives: stale events still name them
    std::vector<Slot*> freeSlots_;
    std::atomic<std::size_t> workerCount_{0};
    std::atomic<bool> closing_{false};
};

} // namespace sentrovel
