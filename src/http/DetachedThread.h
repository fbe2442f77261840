#pragma once

#include <cstddef>
#include <functional>

namespace sentrovel {

// Starts `body` on a detached thread with a stack of `stackSize` bytes, so many
// kept connections cost little memory; false when the system refuses a thread.
bool startDetachedThread(std::size_t stackSize, std::function<void()> body);

} // namespace sentrovel
