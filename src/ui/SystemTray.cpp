/*
 * Builds the notification-area icon with a one-item menu whose action asks the engine to close,
 * and turns a click or double-click on the icon into a request to show the main window. The icon's
 * hint and the menu caption come from the main window's translatable texts, so they follow every
 * language switch. Until enable() runs, the Close action is disabled, the menu is not attached and
 * activations are dropped; activated() reads the action's enabled state as that flag.
 */
#include "SystemTray.h"

#include "Artwork.h"
#include "TranslatableTexts.h"
#include "application/EngineForWindows.h"

#include <QAction>
#include <QMenu>

namespace sentrovel {

// close_ is built from menu_ in this list, which works because menu_ is declared before close_ and
// icon_.
SystemTray::SystemTray(EngineForWindows& application, TranslatableTexts& mainWindowTexts,
                       std::function<bool()> available)
    : application_(application), available_(std::move(available)), menu_(std::make_unique<QMenu>()),
      close_(menu_->addAction(QString())), icon_(Artwork::applicationIcon()) {
    icon_.setObjectName(QStringLiteral("CoolTrayIcon"));
    menu_->setObjectName(QStringLiteral("PopupMenuSysTray"));
    close_->setObjectName(QStringLiteral("Close1"));
    // The cut to maxHintLength runs on every new text, so a translated hint is capped too.
    mainWindowTexts.add(44, [this](const QString& hint) { icon_.setToolTip(hint.left(maxHintLength)); });
    mainWindowTexts.add(45, [this](const QString& caption) { close_->setText(caption); });
    close_->setEnabled(false);
    connect(close_, &QAction::triggered, this, [this] { application_.requestClose(); });
    connect(&icon_, &QSystemTrayIcon::activated, this, &SystemTray::activated);
    // The menu joins the icon only at enable(): the notification area opens an icon's menu by itself.
    icon_.show();
}

void SystemTray::enable() {
    close_->setEnabled(true);
    icon_.setContextMenu(menu_.get());
}

void SystemTray::activated(QSystemTrayIcon::ActivationReason reason) {
    // Start-up enables the icon and its menu together.
    if (!close_->isEnabled())
        return;
    // Other reasons, such as a context click, are ignored here.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        Q_EMIT showMainWindowRequested();
}

} // namespace sentrovel
