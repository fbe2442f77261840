#include "ConnectionPool.h"

#include "DetachedThread.h"

#include <cerrno>
#include <cstdint>
#include <sys/epoll.h>
#include <system_error>
#include <unistd.h>

namespace sentrovel {

namespace {

// One event at a time: a worker never holds ready connections back while it is blocked on another.
constexpr unsigned inputEvents = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
// Room to send; a client gone shows as an error or hang-up, which epoll always reports.
constexpr unsigned roomEvents = EPOLLOUT | EPOLLONESHOT;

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
    {
        std::lock_guard lock(mutex_);
        while (workers_.size() < config_.baseWorkers && startWorker()) {
        }
        if (workers_.empty())
            return false;
    }
    // A new socket is writable at once, so asking for that gives it a turn right away.
    epoll_event event{};
    event.events = inputEvents | (first == FirstTurn::AtOnce ? unsigned{EPOLLOUT} : 0u);
    event.data.ptr = &connection;
    return ::epoll_ctl(poll_.descriptor(), EPOLL_CTL_ADD, connection.descriptor(), &event) == 0;
}

void ConnectionPool::wake(PooledConnection& connection) {
    epoll_event event{};
    event.events = roomEvents;
    event.data.ptr = &connection;
    if (::epoll_ctl(poll_.descriptor(), EPOLL_CTL_MOD, connection.descriptor(), &event) != 0)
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
    if (ready < 0 || event.data.ptr == nullptr)
        return true;
    worker.busySince = ticksNow();
    serve(*static_cast<PooledConnection*>(event.data.ptr));
    worker.busySince = 0;
    return true;
}

void ConnectionPool::serve(PooledConnection& connection) {
    std::unique_lock turn(connection.turn_);
    PooledConnection::Wait wait = PooledConnection::Wait::Done;
    try {
        wait = connection.serveReady();
    } catch (...) {
        // A connection's failure ends that connection, never the worker.
        reportError(config_.reportError, describeCurrentException("Web server connection"));
    }
    // Parked: whoever wakes it arms it; the turn lock keeps that worker out until this one is done.
    if (wait == PooledConnection::Wait::Parked)
        return;
    epoll_event event{};
    event.events = wait == PooledConnection::Wait::ForRoom ? roomEvents : inputEvents;
    event.data.ptr = &connection;
    if (wait != PooledConnection::Wait::Done &&
        ::epoll_ctl(poll_.descriptor(), EPOLL_CTL_MOD, connection.descriptor(), &event) == 0)
        return;
    turn.unlock(); // the connection may go away in `finish`
    connection.finish();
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
