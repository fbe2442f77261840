#pragma once

#include "application/ApplicationWithSim.h"
#include "ui/DesktopShell.h"
#include "ui/DesktopWindows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace sentrovel::test {

// The real windows (offscreen) over the real engine, with a central-server simulator
// on loopback. The windows are made before start-up, as the program makes them, and
// go before the engine. `trayAvailable` stands for the desktop's notification area.
class DesktopWithSim {
public:
    explicit DesktopWithSim(const std::string& ipCheck = "IPCheckActive=0\n",
                            const std::string& sections = "[HTTP]\nHTTPServerActive=0\n")
        : env_(ipCheck, sections) {
        env_.useShell(shell_);
    }
    // Before the windows exist: language files beside the program, say.
    ApplicationWithSim& environment() { return env_; }

    DesktopWindows& create() {
        env_.create();
        windows_ = std::make_unique<DesktopWindows>(env_.app(), shell_, [this] { return trayAvailable; });
        return *windows_;
    }
    DesktopWindows& start() {
        if (!windows_)
            create();
        env_.start();
        return *windows_;
    }

    EngineApplication& app() { return env_.app(); }
    Engine& engine() { return env_.engine(); }
    DesktopWindows& windows() { return *windows_; }

    bool trayAvailable = true;

private:
    ApplicationWithSim env_;
    DesktopShell shell_;
    std::unique_ptr<DesktopWindows> windows_;
};

// The child of a window by its component name; the test fails when it is missing.
template <typename Widget> Widget* component(const QObject& window, const char* name) {
    auto* found = window.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Answers every message box that opens while it lives (with its default button) and keeps its text
// and the words on its buttons.
class MessageBoxes {
public:
    MessageBoxes() {
        timer_.callOnTimeout([this] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(window);
                if (box && box->isVisible()) {
                    texts.push_back(box->text());
                    QStringList words;
                    for (const QAbstractButton* button : box->buttons())
                        words << button->text();
                    buttons.push_back(words.join(QLatin1Char('|')));
                    box->accept();
                }
            }
        });
        timer_.start(10);
    }
    std::vector<QString> texts;
    std::vector<QString> buttons;

private:
    QTimer timer_;
};

} // namespace sentrovel::test
