#pragma once

#include <pthread.h>

namespace sentrovel {

// A many-readers/one-writer lock that lets a waiting writer in before new
// readers: with the default reader preference, connection threads looking up
// constants in a tight loop could keep a language switch waiting for seconds.
// Shared holds must not nest. Usable with std::shared_lock and std::unique_lock.
class WriterPreferringLock {
public:
    WriterPreferringLock();
    ~WriterPreferringLock();
    WriterPreferringLock(const WriterPreferringLock&) = delete;
    WriterPreferringLock& operator=(const WriterPreferringLock&) = delete;

    void lock();
    void unlock();
    void lock_shared();
    void unlock_shared();

private:
    pthread_rwlock_t lock_;
};

} // namespace sentrovel
