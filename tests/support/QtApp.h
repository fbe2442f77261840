#pragma once

#include "base/EventLoopGuard.h"

#include <QCoreApplication>

namespace sentrovel::test {

// The Qt application object tests need for timers and queued calls, guarded as the program's
// is; created once per process.
inline QCoreApplication& qtApp() {
    static int argc = 1;
    static char name[] = "sentrovel-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance()
                                       ? QCoreApplication::instance()
                                       : new EventLoopGuard<QCoreApplication>(argc, argv);
    return *app;
}

} // namespace sentrovel::test
