/*
 * Lays out a small modal form with a user field, a password field, and Accept and Cancel buttons,
 * with its labels and hints registered for translation. openFor() fills the fields, locks the name
 * when asked, opens the dialog and puts the cursor in the password with all of it selected. The
 * caller reads user() and password() once the dialog has finished. Accept and Cancel map onto
 * QDialog's accept and reject, and Cancel is also the Escape button.
 */
#include "UserEditDialog.h"

#include "Artwork.h"
#include "FlatButton.h"
#include "application/EngineForWindows.h"
#include "lang/LanguageManager.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace sentrovel {

UserEditDialog::UserEditDialog(EngineForWindows& application, QWidget* parent)
    : SentrovelDialog(application.languages(), "Form_SVL_UserEdit", QSize(292, 147), parent) {
    user_ = new QLineEdit(this);
    user_->setObjectName(QStringLiteral("EditUser"));
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("EditPass"));
    auto* userLabel = namedLabel(this, "LabelUser");
    texts().text(2, userLabel);
    auto* passwordLabel = namedLabel(this, "LabelPass");
    texts().text(3, passwordLabel);
    auto* accept = flatButton(this, "PngSpeedButtonApply", Artwork::button("accept"), QSize(40, 40));
    texts().hint(4, accept);
    cancel_ = flatButton(this, "PngSpeedButtonCancel", Artwork::button("cancel"), QSize(40, 40));
    texts().hint(5, cancel_);
    connect(accept, &QToolButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QToolButton::clicked, this, &QDialog::reject);

    auto* fields = new QFormLayout;
    fields->addRow(userLabel, user_);
    fields->addRow(passwordLabel, password_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(accept);
    buttons->addWidget(cancel_);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(10, 10, 10, 6);
    page->addLayout(fields);
    page->addStretch();
    page->addLayout(buttons);
    // The password comes first: it is what an edit changes most.
    setTabOrder(password_, user_);
    // The Tab key then cycles password, user, Accept, Cancel.
    setTabOrder(user_, accept);
    setTabOrder(accept, cancel_);
    // Runs after every texts() call above, so each of them is registered.
    registerTexts();
}

void UserEditDialog::openFor(const QString& name, const QString& password, bool nameReadOnly) {
    user_->setText(name);
    // A read-only name can still be selected and copied, but not typed over.
    user_->setReadOnly(nameReadOnly);
    password_->setText(password);
    openModal();
    password_->setFocus();
    // With the old password selected, the first key typed replaces it.
    password_->selectAll();
}

QString UserEditDialog::user() const {
    return user_->text();
}

QString UserEditDialog::password() const {
    return password_->text();
}

QAbstractButton* UserEditDialog::escapeButton() const {
    return cancel_;
}

} // namespace sentrovel
