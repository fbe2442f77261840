#pragma once

#include <QCoreApplication>
#include <QThread>
#include <cstdio>
#include <cstdlib>

namespace sentrovel {

// Whether the caller runs on the thread of the application object; true while there is
// none (before it is made, and in tests of plain objects).
inline bool onMainThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application == nullptr || QThread::currentThread() == application->thread();
}

// A main-thread-only object calls this where another thread could reach it by mistake.
// Debug and sanitizer builds stop at once, so the fault shows where it happens instead
// of as a rare race; release builds pay nothing.
inline void assertMainThread() {
#if !defined(NDEBUG) || defined(SENTROVEL_THREAD_CHECKS)
    if (!onMainThread()) {
        std::fputs("main-thread-only object used from another thread\n", stderr);
        std::abort();
    }
#endif
}

} // namespace sentrovel
