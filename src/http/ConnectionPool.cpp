#include "ConnectionPool.h"

#include "DetachedThread.h"

#include <cerrno>
#include <cstdint>
#include <sys/epoll.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace sentrovel {

// Where the pool keeps a watched connection's turns. An event names the slot and its round: the
// round moves on when the connection is done with and when it stops being watched edge-triggered,
// so an event taken before that (by another worker, a moment late) is known to be stale.
struct TurnSlot {
    // round << 32 | turns asked (events taken and not yet served). The worker that raises it
    // from 0 has the turn; one that finds it above 0 leaves the turn to that worker, which
    // takes one more before it lets go.
    std::atomic<std::uint64_t> state{0};
    PooledConnection* connection = nullptr; // written before its first event can come
    // The rest under `lock`: the turn's owner changes how it is watched, a wake arms it parked.
    std::mutex lock;
    bool edgeTriggered = false;
    bool wokenMeanwhile = false; // rung in the turn that parks it, while still edge-triggered
    // The client has ended or failed: its end may have come with the last bytes, where a read up to
    // a short read does not see it and no edge follows, so it is armed one-shot from now on.
    std::atomic<bool> peerEnded{false};
};

namespace {

// Watched for input between turns, never re-armed: every turn reads all there is.
constexpr unsigned edgeInputEvents = EPOLLIN | EPOLLRDHUP | EPOLLET;
// One event at a time: a worker never holds ready connections back while it is blocked on another.
constexpr unsigned inputEvents = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
// Room to send; a client gone shows as an error or hang-up, which epoll always reports.
constexpr unsigned roomEvents = EPOLLOUT | EPOLLONESHOT;

constexpr std::uint64_t slotBits = (std::uint64_t{1} << 48) - 1; // user addresses fit in 47 bits

std::uint64_t stateOf(std::uint16_t round, std::uint32_t asked) {
    return std::uint64_t{round} << 32 | asked;
}
std::uint16_t roundOf(std::uint64_t state) {
    return static_cast<std::uint16_t>(state >> 32);
}
std::uint32_t askedOf(std::uint64_t state) {
    return static_cast<std::uint32_t>(state);
}

std::uint64_t keyOf(const TurnSlot& slot) {
    const std::uint16_t round = roundOf(slot.state.load(std::memory_order_acquire));
    return reinterpret_cast<std::uintptr_t>(&slot) | std::uint64_t{round} << 48;
}

// The slot an event names, when the event is of the slot's round and brings the turn to this worker.
TurnSlot* claimTurn(const epoll_event& event) {
    auto* slot = reinterpret_cast<TurnSlot*>(static_cast<std::uintptr_t>(event.data.u64 & slotBits));
    const auto round = static_cast<std::uint16_t>(event.data.u64 >> 48);
    std::uint64_t state = slot->state.load(std::memory_order_acquire);
    do {
        if (roundOf(state) != round)
            return nullptr;
        if ((event.events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0)
            slot->peerEnded.store(true, std::memory_order_relaxed); // published by the claim below
    } while (!slot->state.compare_exchange_weak(state, state + 1, std::memory_order_acq_rel));
    return askedOf(state) == 0 ? slot : nullptr;
}

// Lets the turn go; false when more turns were asked meanwhile, which this worker then takes.
bool endTurn(TurnSlot& slot) {
    std::uint64_t state = slot.state.load(std::memory_order_relaxed);
    while (true) {
        const bool more = askedOf(state) > 1;
        if (slot.state.compare_exchange_weak(state, stateOf(roundOf(state), more ? 1 : 0),
                                             std::memory_order_acq_rel))
            return !more;
    }
}

// By the turn's owner, which keeps the turn: events of the rounds before are stale from now.
void startRound(TurnSlot& slot) {
    const std::uint64_t state = slot.state.load(std::memory_order_relaxed);
    slot.state.store(stateOf(static_cast<std::uint16_t>(roundOf(state) + 1), 1), std::memory_order_release);
}

bool changeWatch(int poll, int descriptor, unsigned events, const TurnSlot& slot) {
    epoll_event event{};
    event.events = events;
    event.data.u64 = keyOf(slot);
    return ::epoll_ctl(poll, EPOLL_CTL_MOD, descriptor, &event) == 0 ||
           (errno == ENOENT && ::epoll_ctl(poll, EPOLL_CTL_ADD, descriptor, &event) == 0);
}

long long ticksNow() {
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

} // namespace

ConnectionPool::ConnectionPool(const ConnectionPoolConfig& config) : config_(config), poll_(0) {}

ConnectionPool::~ConnectionPool() {
    closing_ = true;
    poll_.wake();
    std::unique_lock lock(mutex_);
    allEnded_.wait(lock, [this] { return workers_.empty(); });
}

bool ConnectionPool::watch(PooledConnection& connection, FirstTurn first) {
    if (workerCount_ < config_.baseWorkers) {
        std::lock_guard lock(mutex_);
        while (workers_.size() < config_.baseWorkers && startWorker()) {
        }
        if (workers_.empty())
            return false;
    }
    Slot* slot = nullptr;
    {
        std::lock_guard lock(slotsMutex_);
        slot = &takeSlot(connection);
    }
    // A new socket is writable at once, so asking for that gives it a turn right away.
    epoll_event event{};
    event.events = (slot->edgeTriggered ? edgeInputEvents : inputEvents) |
                   (first == FirstTurn::AtOnce ? unsigned{EPOLLOUT} : 0u);
    event.data.u64 = keyOf(*slot);
    if (::epoll_ctl(poll_.descriptor(), EPOLL_CTL_ADD, connection.descriptor(), &event) == 0)
        return true;
    std::lock_guard lock(slotsMutex_);
    releaseSlot(*slot);
    return false;
}

void ConnectionPool::wake(PooledConnection& connection) {
    Slot& slot = *connection.slot_;
    std::lock_guard lock(slot.lock);
    // Rung before the turn that parks it is over: that turn arms it once it has parked.
    if (slot.edgeTriggered) {
        slot.wokenMeanwhile = true;
        return;
    }
    if (!changeWatch(poll_.descriptor(), connection.descriptor(), roomEvents, slot))
        reportError(config_.reportError, "Web server: a parked connection could not be woken: " +
                                             std::system_category().message(errno));
}

void ConnectionPool::addWorkerIfAllBlocked() {
    const long long blockedSince =
        ticksNow() -
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(config_.blockedAfter).count();
    std::lock_guard lock(mutex_);
    if (closing_ || workers_.empty() || workers_.size() >= config_.maxWorkers)
        return;
    for (const Worker& worker : workers_) {
        const long long since = worker.busySince;
        if (since == 0 || since > blockedSince)
            return;
    }
    startWorker();
}

std::size_t ConnectionPool::workerCount() const {
    return workerCount_;
}

bool ConnectionPool::startWorker() {
    Worker& worker = workers_.emplace_back();
    if (!startDetachedThread(config_.stackSize, [this, &worker] { work(worker); })) {
        workers_.pop_back();
        return false;
    }
    ++workerCount_;
    return true;
}

void ConnectionPool::work(Worker& worker) {
    while (true) {
        try {
            if (!serveNext(worker))
                return;
        } catch (...) {
            // Out of memory, say: the worker stays, and the next turn may go better.
            worker.busySince = 0;
            reportError(config_.reportError, describeCurrentException("Web server worker"));
        }
    }
}

bool ConnectionPool::serveNext(Worker& worker) {
    const int timeout = workerCount_ > config_.baseWorkers ? static_cast<int>(config_.spareIdle.count()) : -1;
    epoll_event event{};
    const int ready = ::epoll_wait(poll_.descriptor(), &event, 1, timeout);
    if (closing_) {
        // Passes the wake-up on: each write wakes one more waiting worker.
        poll_.wake();
        leave(worker);
        return false;
    }
    if (ready == 0)
        return !leaveIfSpare(worker);
    if (ready < 0 || event.data.u64 == 0)
        return true;
    Slot* slot = claimTurn(event);
    if (!slot)
        return true; // stale, or another worker has the turn and takes one more
    worker.busySince = ticksNow();
    serve(*slot);
    worker.busySince = 0;
    return true;
}

void ConnectionPool::serve(Slot& slot) {
    PooledConnection& connection = *slot.connection;
    do {
        PooledConnection::Wait wait = PooledConnection::Wait::Done;
        try {
            wait = connection.serveReady();
        } catch (...) {
            // A connection's failure ends that connection, never the worker.
            reportError(config_.reportError, describeCurrentException("Web server connection"));
        }
        if (wait == PooledConnection::Wait::Done || !watchFor(slot, wait)) {
            startRound(slot);    // whatever is asked of it from now on is stale
            connection.finish(); // the connection may go away here
            std::lock_guard lock(slotsMutex_);
            releaseSlot(slot);
            return;
        }
    } while (!endTurn(slot));
}

bool ConnectionPool::watchFor(Slot& slot, PooledConnection::Wait wait) {
    const PooledConnection& connection = *slot.connection;
    const int descriptor = connection.descriptor();
    const bool edge = wait == PooledConnection::Wait::ForInput && connection.takesAllArrived() &&
                      !slot.peerEnded.load(std::memory_order_relaxed);
    std::lock_guard lock(slot.lock);
    if (edge && slot.edgeTriggered)
        return true; // the usual case of a kept connection: still watched, nothing to arm
    const bool wasEdgeTriggered = std::exchange(slot.edgeTriggered, edge);
    if (wasEdgeTriggered)
        startRound(slot); // the events it was sent as an edge-triggered one are stale now
    if (wait == PooledConnection::Wait::Parked) {
        // Parked: whoever wakes it arms it. One armed one-shot has fired by now; one watched
        // edge-triggered leaves the set, unless it was rung meanwhile and takes that turn.
        if (!wasEdgeTriggered)
            return true;
        if (std::exchange(slot.wokenMeanwhile, false))
            return changeWatch(poll_.descriptor(), descriptor, roomEvents, slot);
        return ::epoll_ctl(poll_.descriptor(), EPOLL_CTL_DEL, descriptor, nullptr) == 0;
    }
    const unsigned events = edge                                      ? edgeInputEvents
                            : wait == PooledConnection::Wait::ForRoom ? roomEvents
                                                                      : inputEvents;
    return changeWatch(poll_.descriptor(), descriptor, events, slot);
}

ConnectionPool::Slot& ConnectionPool::takeSlot(PooledConnection& connection) {
    freeSlots_.reserve(slots_.size() + 1); // so that giving a slot back never fails
    Slot* slot = nullptr;
    if (freeSlots_.empty()) {
        slots_.push_back(std::make_unique<Slot>());
        slot = slots_.back().get();
    } else {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
    }
    slot->connection = &connection;
    slot->edgeTriggered = connection.takesAllArrived();
    slot->wokenMeanwhile = false;
    slot->peerEnded.store(false, std::memory_order_relaxed);
    const std::uint64_t state = slot->state.load(std::memory_order_relaxed);
    slot->state.store(stateOf(static_cast<std::uint16_t>(roundOf(state) + 1), 0), std::memory_order_release);
    connection.slot_ = slot;
    return *slot;
}

void ConnectionPool::releaseSlot(Slot& slot) {
    freeSlots_.push_back(&slot);
}

bool ConnectionPool::leaveIfSpare(Worker& worker) {
    std::lock_guard lock(mutex_);
    if (workers_.size() <= config_.baseWorkers)
        return false;
    remove(worker);
    return true;
}

void ConnectionPool::leave(Worker& worker) {
    std::lock_guard lock(mutex_);
    remove(worker);
}

void ConnectionPool::remove(Worker& worker) {
    workers_.remove_if([&worker](const Worker& each) { return &each == &worker; });
    --workerCount_;
    allEnded_.notify_all();
}

} // namespace sentrovel
