/*
 * Starts a detached POSIX thread with a chosen stack size that runs a heap-held copy of the body;
 * ownership of that copy passes to the new thread only when creation succeeds.
 */
#include "DetachedThread.h"

#include <memory>
#include <pthread.h>

namespace sentrovel {

namespace {
void* runBody(void* argument) {
    // Takes ownership of the body handed over by startDetachedThread, so it is deleted once it has
    // run.
    const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
    (*body)();
    return nullptr;
}
} // namespace

bool startDetachedThread(std::size_t stackSize, std::function<void()> body) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, stackSize);
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    pthread_t thread;
    const bool started = pthread_create(&thread, &attributes, runBody, owned.get()) == 0;
    pthread_attr_destroy(&attributes);
    // Released only on success: on failure `owned` still holds the body and destroys it here.
    if (started)
        owned.release();
    return started;
}

} // namespace sentrovel
