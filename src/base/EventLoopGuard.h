#pragma once

#include "FailureReport.h"

#include <QEvent>
#include <QObject>

namespace sentrovel {

// The application object (QCoreApplication, or QApplication for the desktop) with one catch
// point for everything the event loop delivers: events, and the slots, timers and queued calls
// they run. What a handler lets through is reported like any loop failure, and the loop goes on.
template <typename Application> class EventLoopGuard final : public Application {
public:
    using Application::Application;

    bool notify(QObject* receiver, QEvent* event) override {
        bool handled = false;
        guardedCall([&] { handled = Application::notify(receiver, event); });
        return handled;
    }
};

} // namespace sentrovel
