#pragma once

namespace sentrovel {

// Hands the allocator's free memory back to the system. After a flood (thousands of
// sessions or connections gone at once) the allocator would otherwise keep it for the
// life of the process; called after such a purge only, as it walks the whole heap.
void returnFreeMemory();

} // namespace sentrovel
