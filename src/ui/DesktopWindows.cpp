/*
 * Builds and wires every desktop window before the engine runs, and detaches them again on
 * destruction. The constructor creates the main window and tray, parents the dialogs to the main
 * window and connects its requests to their openModal. It then installs an application-wide Escape
 * filter and attaches everything to the shell last. The destructor undoes the attach and removes
 * the filter before the members are destroyed.
 */
#include "DesktopWindows.h"

#include "AboutDialog.h"
#include "Artwork.h"
#include "DesktopShell.h"
#include "EscapeKeyFilter.h"
#include "MainWindow.h"
#include "SettingsDialog.h"
#include "SystemTray.h"
#include "TranslatableTexts.h"
#include "UserEditDialog.h"
#include "UsersDialog.h"
#include "application/EngineForWindows.h"
#include "lang/LanguageManager.h"
#include "lang/WindowTranslator.h"

#include <QApplication>

namespace sentrovel {

DesktopWindows::DesktopWindows(EngineForWindows& application, DesktopShell& shell,
                               std::function<bool()> trayAvailable)
    : application_(application), shell_(shell) {
    // The main window goes to the tray: the program ends only by a real close.
    QApplication::setQuitOnLastWindowClosed(false);
    // This is set before any window exists, so each one takes the icon.
    QApplication::setWindowIcon(Artwork::applicationIcon());

    mainWindow_ = std::make_unique<MainWindow>(application_);
    // The tray's texts come from the main window's translator, so they follow the same language.
    TranslatableTexts mainWindowTexts(application_.mainWindowTranslator());
    tray_ = std::make_unique<SystemTray>(application_, mainWindowTexts, std::move(trayAvailable));
    users_ = new UsersDialog(application_, mainWindow_.get());
    info_ = new AboutDialog(application_, mainWindow_.get());
    settings_ = new SettingsDialog(application_, mainWindow_.get());
    // The edit dialog's parent is the users dialog, so it is deleted with that dialog.
    userEdit_ = new UserEditDialog(application_, users_);
    // The users dialog opens this edit dialog for its own edits.
    users_->useEditDialog(*userEdit_);

    MainWindow* main = mainWindow_.get();
    QObject::connect(main, &MainWindow::usersRequested, users_, &SentrovelDialog::openModal);
    QObject::connect(main, &MainWindow::settingsRequested, settings_, &SentrovelDialog::openModal);
    QObject::connect(main, &MainWindow::aboutRequested, info_, &SentrovelDialog::openModal);
    QObject::connect(tray_.get(), &SystemTray::showMainWindowRequested, main, &MainWindow::showInFront);
    // Minimised, the window goes into the tray where there is one (queued: not inside its state change).
    QObject::connect(
        main, &MainWindow::minimized, main,
        [this, main] {
            // The queued call runs later, so the window may have been restored meanwhile. Checking
            // isMinimized again keeps a restored window from being hidden.
            if (tray_->available() && main->isMinimized())
                main->hide();
        },
        Qt::QueuedConnection);
    // The desktop's session-end request is treated as a real close of the program.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, main, [this] { endSession(); });

    // The dialogs are passed in the filter's order: edit, information, settings, users.
    escapeKeyFilter_ = std::make_unique<EscapeKeyFilter>(*userEdit_, *info_, *settings_, *users_);
    // The filter is on the whole application, so Escape is seen whichever widget has the focus.
    qApp->installEventFilter(escapeKeyFilter_.get());
    // The shell is attached last, once every window it can reach exists.
    shell_.attach(main, tray_.get(), &application_.languages());
}

DesktopWindows::~DesktopWindows() {
    // This runs before the members are destroyed, so the shell holds no pointer to a deleted
    // window. The filter is removed before its unique_ptr deletes it.
    shell_.attach(nullptr, nullptr, nullptr);
    qApp->removeEventFilter(escapeKeyFilter_.get());
}

void DesktopWindows::endSession() {
    application_.endSession();
}

} // namespace sentrovel
