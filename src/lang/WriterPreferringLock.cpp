/*
 * Wraps a POSIX read-write lock of the glibc writer-preferring kind behind the lock/unlock and
 * lock_shared/unlock_shared names that std::unique_lock and std::shared_lock call.
 */
#include "WriterPreferringLock.h"

#include <system_error>

namespace sentrovel {

namespace {
void check(int result, const char* what) {
    // pthread functions return the error number instead of setting errno, so that number goes
    // straight into the std::system_error.
    if (result != 0)
        throw std::system_error(result, std::generic_category(), what);
}
} // namespace

WriterPreferringLock::WriterPreferringLock() {
    pthread_rwlockattr_t attributes;
    check(pthread_rwlockattr_init(&attributes), "pthread_rwlockattr_init");
    pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    const int result = pthread_rwlock_init(&lock_, &attributes);
    // The attributes are destroyed before the init result is checked, so a failing init does not
    // leave them alive.
    pthread_rwlockattr_destroy(&attributes);
    check(result, "pthread_rwlock_init");
}

WriterPreferringLock::~WriterPreferringLock() {
    pthread_rwlock_destroy(&lock_);
}

void WriterPreferringLock::lock() {
    check(pthread_rwlock_wrlock(&lock_), "pthread_rwlock_wrlock");
}

void WriterPreferringLock::unlock() {
    pthread_rwlock_unlock(&lock_);
}

void WriterPreferringLock::lock_shared() {
    check(pthread_rwlock_rdlock(&lock_), "pthread_rwlock_rdlock");
}

void WriterPreferringLock::unlock_shared() {
    pthread_rwlock_unlock(&lock_);
}

} // namespace sentrovel
