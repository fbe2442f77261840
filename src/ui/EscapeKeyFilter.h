#pragma once

#include <QObject>

namespace sentrovel {

class SentrovelDialog;

// Escape anywhere in the application: presses Cancel of the edit dialog when it is
// open, and only that; otherwise Close of the information dialog, Close of the
// settings dialog and Cancel of the users dialog, each that is open. Never the main
// window, and never a dialog behind a message box.
class EscapeKeyFilter : public QObject {
    Q_OBJECT

public:
    EscapeKeyFilter(SentrovelDialog& userEdit, SentrovelDialog& info, SentrovelDialog& settings,
                    SentrovelDialog& users, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool pressEscapeButtons();

    SentrovelDialog& userEdit_;
    SentrovelDialog& info_;
    SentrovelDialog& settings_;
    SentrovelDialog& users_;
};

} // namespace sentrovel
