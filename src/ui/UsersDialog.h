#pragma once

#include "SentrovelDialog.h"
#include "application/UsersModel.h"

#include <array>

class QLineEdit;
class QTabWidget;
class QTableWidget;
class QToolButton;

namespace sentrovel {

class EngineForWindows;
class UserEditDialog;

// The users dialog: the server accounts and the local accounts, each on its tab,
// the fields of a new account and the buttons Edit, Delete, Add, Reload, Accept and
// Cancel, all on the engine's users model. Warnings are message boxes; while a
// server command waits for its reply every button is inert.
class UsersDialog : public SentrovelDialog {
    Q_OBJECT

public:
    UsersDialog(EngineForWindows& application, QWidget* parent);

    void useEditDialog(UserEditDialog& editDialog);
    QAbstractButton* escapeButton() const override;

public Q_SLOTS:
    // Closing by any other way is a Cancel (which may be inert and keep it open).
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTableWidget* buildList(const char* componentName, int titlesId, UsersList which);
    QToolButton* button(const char* componentName, const char* picture, int hintId);
    void showRows(UsersList list);
    void editSelected();
    void finishEdit(int result);
    void answer(const UsersResult& result);
    void setButtonsEnabled(bool enabled);
    std::string engineText(const QString& text) const;

    EngineForWindows& application_;
    UsersModel& model_;
    UserEditDialog* editDialog_ = nullptr;
    QTabWidget* tabs_;
    std::array<QTableWidget*, 2> lists_{};
    QLineEdit* user_;
    QLineEdit* password_;
    std::vector<QToolButton*> buttons_;
    QToolButton* cancel_ = nullptr;
};

} // namespace sentrovel
