/*
 * Base for the program's dialogs. The constructor fixes the client area through DesignedSize,
 * makes the dialog application-modal, binds the caption to translation ID 1 through texts_ and
 * hooks the language switch. Each time the dialog is shown, showEvent centres it on a screen.
 */
#include "SentrovelDialog.h"

#include "DesignedSize.h"

#include <QGuiApplication>
#include <QScreen>

namespace sentrovel {

SentrovelDialog::SentrovelDialog(LanguageManager& languages, const char* section, QSize clientArea,
                                 QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      controller_(languages, section), texts_(controller_) {
    setObjectName(QString::fromLatin1(section));
    new DesignedSize(*this, clientArea);
    setWindowModality(Qt::ApplicationModal);
    texts_.add(1, [this](const QString& caption) { setWindowTitle(caption); });
    // Prepends one blank to the title as it stands at the moment the callback runs.
    controller_.setOnLanguageChanged([this] { setWindowTitle(QLatin1Char(' ') + windowTitle()); });
}

void SentrovelDialog::openModal() {
    // show() returns at once, unlike exec(). The modality comes from setWindowModality in the
    // constructor.
    show();
    raise();
    activateWindow();
}

void SentrovelDialog::showEvent(QShowEvent* event) {
    // Uses the parent's screen, or the primary screen for a parentless dialog. If there is no
    // screen, the dialog is not moved.
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // The frame geometry includes the title bar, so the whole window is centred on the full
        // screen geometry.
        QRect area = frameGeometry();
        area.moveCenter(screen->geometry().center());
        move(area.topLeft());
    }
    QDialog::showEvent(event);
}

} // namespace sentrovel
