#include "UnsentOutput.h"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace sentrovel {

bool hasUnsentOutput(int descriptor) {
    int unsent = 0;
    return ::ioctl(descriptor, SIOCOUTQNSD, &unsent) == 0 && unsent > 0;
}

void announceRoomOnlyWhenAllSent(int descriptor, bool on) {
    // 1: writable only with nothing unsent; 0: the system's usual threshold again.
    const int lowWater = on ? 1 : 0;
    ::setsockopt(descriptor, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &lowWater, sizeof lowWater);
}

} // namespace sentrovel
