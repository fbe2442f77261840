#include "EscapeKeyFilter.h"

#include "SentrovelDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

namespace sentrovel {

EscapeKeyFilter::EscapeKeyFilter(SentrovelDialog& userEdit, SentrovelDialog& info, SentrovelDialog& settings,
                                 SentrovelDialog& users, QObject* parent)
    : QObject(parent), userEdit_(userEdit), info_(info), settings_(settings), users_(users) {}

bool EscapeKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        return pressEscapeButtons(); // an Escape acted on goes no further
    return QObject::eventFilter(watched, event);
}

bool EscapeKeyFilter::pressEscapeButtons() {
    // A message box in front (a warning of the users dialog, say) takes its own Escape:
    // the dialog behind it keeps its unsaved changes.
    const QWidget* inFront = QApplication::activeModalWidget();
    if (inFront && inFront != &userEdit_ && inFront != &info_ && inFront != &settings_ && inFront != &users_)
        return false;
    if (userEdit_.isVisible()) {
        userEdit_.escapeButton()->click();
        return true;
    }
    bool pressed = false;
    for (SentrovelDialog* dialog : {&info_, &settings_, &users_}) {
        if (dialog->isVisible()) {
            dialog->escapeButton()->click();
            pressed = true;
        }
    }
    return pressed;
}

} // namespace sentrovel
