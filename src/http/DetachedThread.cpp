#include "DetachedThread.h"

#include <csignal>
#include <memory>
#include <pthread.h>

namespace sentrovel {

namespace {
void* runBody(void* argument) {
    const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
    // A client that goes away while a file is sent to it must fail that write, not end the process
    // (sendfile, unlike send, takes no MSG_NOSIGNAL).
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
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
    if (started)
        owned.release();
    return started;
}

} // namespace sentrovel
