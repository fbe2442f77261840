#pragma once

#include "SentrovelDialog.h"

class QLineEdit;
class QToolButton;

namespace sentrovel {

class EngineForWindows;

// Edits one account of the users dialog: its name (read-only for a server account)
// and its password, which has the keyboard first. Accept ends it with OK.
class UserEditDialog : public SentrovelDialog {
    Q_OBJECT

public:
    UserEditDialog(EngineForWindows& application, QWidget* parent);

    void openFor(const QString& name, const QString& password, bool nameReadOnly);
    QString user() const;
    QString password() const;

    QAbstractButton* escapeButton() const override;

private:
    QLineEdit* user_;
    QLineEdit* password_;
    QToolButton* cancel_;
};

} // namespace sentrovel
