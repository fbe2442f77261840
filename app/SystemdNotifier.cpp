#include "SystemdNotifier.h"

#ifdef SENTROVEL_WITH_SYSTEMD
#include <systemd/sd-daemon.h>

// A failed notification leaves systemd to its time-out; the engine itself goes on.
void SystemdNotifier::ready() const {
    sd_notify(0, "READY=1");
}
void SystemdNotifier::stopping() const {
    sd_notify(0, "STOPPING=1");
}
#else
// Built without libsystemd: the service unit's Type=notify cannot be used with this build.
void SystemdNotifier::ready() const {}
void SystemdNotifier::stopping() const {}
#endif
