/*
 * Shows the engine's users model as two read-only tables on tabs, server accounts and local
 * accounts. Each button becomes a model call, and every UsersResult is handled in answer(): its
 * warnings become message boxes, and closeDialog clears the entry fields and closes the dialog.
 * The model redraws a table through rowsChanged, and clicks in the tables go back to it as
 * selections. Editing goes through a UserEditDialog supplied by useEditDialog(), whose finished
 * signal feeds the model's edit. While the engine reports the server users busy, every button made
 * by button() is disabled, Accept and Cancel included.
 */
#include "UsersDialog.h"

#include "Artwork.h"
#include "EngineText.h"
#include "FlatButton.h"
#include "LanguageMessageBox.h"
#include "UserEditDialog.h"
#include "WindowsColour.h"
#include "application/EngineForWindows.h"
#include "application/UsersModel.h"
#include "core/EngineEvents.h"
#include "lang/LanguageManager.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace sentrovel {

namespace {

// The tabs are in the order of UsersList: server accounts first, then local ones.
UsersList listOnTab(int index) {
    // Any index other than 0, including -1 for no tab, maps to Local.
    return index == 0 ? UsersList::Server : UsersList::Local;
}

} // namespace

UsersDialog::UsersDialog(EngineForWindows& application, QWidget* parent)
    : SentrovelDialog(application.languages(), "Form_SVL_Users", QSize(404, 436), parent),
      application_(application), model_(application.users()) {
    setAutoFillBackground(true);
    QPalette lightBlue = palette();
    // surfaceColour keeps the designed light blue in a light palette and gives a dark shade of its
    // hue in a dark one.
    lightBlue.setColor(QPalette::Window, surfaceColour(designColour::usersLightBlue));
    setPalette(lightBlue);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("PageControlUsers"));
    // lists_[0] must be the server list: showRows indexes lists_ by the UsersList value.
    lists_[0] = buildList("ValueListEditorUsersServer", 13, UsersList::Server);
    lists_[1] = buildList("ValueListEditorUsersLocal", 14, UsersList::Local);
    tabs_->addTab(lists_[0], QString());
    texts().tabTitle(11, tabs_, 0);
    tabs_->addTab(lists_[1], QString());
    texts().tabTitle(12, tabs_, 1);

    user_ = new QLineEdit(this);
    user_->setObjectName(QStringLiteral("EditUser"));
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("EditPass"));
    auto* userLabel = namedLabel(this, "LabelUser");
    texts().text(9, userLabel);
    auto* passwordLabel = namedLabel(this, "LabelPass");
    texts().text(10, passwordLabel);

    // Each button() call also stores the button in buttons_, so setButtonsEnabled reaches all six.
    auto* edit = button("PngSpeedButtonEditUser", "edit-user", 17);
    auto* remove = button("PngSpeedButtonDeleteUser", "delete-user", 2);
    auto* add = button("PngSpeedButtonAddUser", "add-user", 3);
    auto* reload = button("PngSpeedButtonLoadServerUsers", "refresh", 16);
    auto* accept = button("PngSpeedButtonApply", "accept", 7);
    cancel_ = button("PngSpeedButtonCancel", "cancel", 8);
    connect(edit, &QToolButton::clicked, this, &UsersDialog::editSelected);
    connect(remove, &QToolButton::clicked, this, [this] { answer(model_.deleteSelected()); });
    connect(add, &QToolButton::clicked, this,
            [this] { answer(model_.add(engineText(user_->text()), engineText(password_->text()))); });
    connect(reload, &QToolButton::clicked, this, [this] { answer(model_.reload()); });
    connect(accept, &QToolButton::clicked, this, [this] { answer(model_.accept()); });
    connect(cancel_, &QToolButton::clicked, this, [this] { answer(model_.cancel()); });
    // A double-click on a server account edits it; the local list has no double-click.
    connect(lists_[0], &QTableWidget::cellDoubleClicked, edit, &QToolButton::click);

    auto* fields = new QGridLayout;
    fields->addWidget(userLabel, 0, 0);
    fields->addWidget(user_, 0, 1);
    fields->addWidget(passwordLabel, 1, 0);
    fields->addWidget(password_, 1, 1);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    for (QToolButton* button : {edit, remove, add, reload})
        row->addWidget(button);
    row->addStretch();
    row->addWidget(accept);
    row->addWidget(cancel_);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(8, 8, 8, 8);
    page->addWidget(tabs_, 1);
    page->addLayout(fields);
    page->addLayout(row);

    connect(tabs_, &QTabWidget::currentChanged, this,
            [this](int index) { model_.setActiveList(listOnTab(index)); });
    connect(&model_, &UsersModel::rowsChanged, this, &UsersDialog::showRows);
    connect(&application_.events(), &EngineEvents::serverUsersBusyChanged, this,
            [this](bool busy) { setButtonsEnabled(!busy); });
    registerTexts();
}

QTableWidget* UsersDialog::buildList(const char* componentName, int titlesId, UsersList which) {
    auto* list = new QTableWidget(0, 2, this);
    list->setObjectName(QString::fromLatin1(componentName));
    list->setColumnWidth(0, 161);
    list->setColumnWidth(1, 202);
    list->verticalHeader()->hide();
    list->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells never change by typing; a row changes only through the model.
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    texts().columnTitles(titlesId, list);
    const auto select = [this, which](int row, int column) {
        // A current cell of -1, as when the table is cleared, is not a selection. The model counts
        // rows from 1, so clicking the password of the third row selects column 1, row 3; showRows
        // subtracts the 1 again.
        if (row >= 0)
            model_.select(which, {column, row + 1});
    };
    connect(list, &QTableWidget::currentCellChanged, this, select);
    // A click on the row already highlighted changes no current cell, yet it is the operator's choice.
    connect(list, &QTableWidget::cellClicked, this, select);
    return list;
}

QToolButton* UsersDialog::button(const char* componentName, const char* picture, int hintId) {
    QToolButton* made = flatButton(this, componentName, Artwork::button(picture), QSize(40, 40));
    texts().hint(hintId, made);
    buttons_.push_back(made);
    return made;
}

void UsersDialog::useEditDialog(UserEditDialog& editDialog) {
    editDialog_ = &editDialog;
    // Without this call editSelected does nothing and no edit reaches the model.
    connect(editDialog_, &QDialog::finished, this, &UsersDialog::finishEdit);
}

QAbstractButton* UsersDialog::escapeButton() const {
    return cancel_;
}

void UsersDialog::reject() {
    // The program's end closes it without a Cancel (which is inert by then).
    if (application_.hasShutDown())
        QDialog::reject();
    else
        cancel_->click();
}

void UsersDialog::showEvent(QShowEvent* event) {
    // The lists are the engine's live data: start-up and the last Accept or Cancel filled them.
    showRows(UsersList::Server);
    showRows(UsersList::Local);
    // The model may still hold another list as active from before; the current tab decides.
    model_.setActiveList(listOnTab(tabs_->currentIndex()));
    // Buttons are set here because busy signals sent while the dialog was hidden did change them,
    // but the state may have moved on.
    setButtonsEnabled(!model_.busy());
    SentrovelDialog::showEvent(event);
}

void UsersDialog::showRows(UsersList list) {
    QTableWidget* table = lists_[static_cast<std::size_t>(list)];
    const std::vector<UsersRow> rows = model_.rows(list);
    const UsersCell selected = model_.selection(list);
    // Without the blocker, setRowCount and setCurrentCell would emit currentCellChanged and send a
    // selection back to the model during its own redraw.
    const QSignalBlocker quiet(table);
    // Every refresh replaces all items with new ones, so old rows never stay.
    table->setRowCount(static_cast<int>(rows.size()));
    for (int row = 0; row < table->rowCount(); ++row) {
        const UsersRow& account = rows[static_cast<std::size_t>(row)];
        table->setItem(row, 0, new QTableWidgetItem(fromEngineText(application_.languages(), account.name)));
        table->setItem(row, 1,
                       new QTableWidgetItem(fromEngineText(application_.languages(), account.password)));
    }
    // The highlighted row is always the model's selection, so the buttons act on what is shown.
    if (selected.row >= 1 && selected.row <= table->rowCount())
        table->setCurrentCell(selected.row - 1, selected.column);
    else
        table->setCurrentCell(-1, -1);
}

void UsersDialog::editSelected() {
    // A busy model or a missing edit dialog makes Edit do nothing.
    if (model_.busy() || editDialog_ == nullptr)
        return;
    const std::optional<UsersEditForm> form = model_.editForm();
    // With no edit form from the model, no dialog opens.
    if (!form)
        return;
    const LanguageManager& languages = application_.languages();
    editDialog_->openFor(fromEngineText(languages, form->name), fromEngineText(languages, form->password),
                         form->nameReadOnly);
}

void UsersDialog::finishEdit(int result) {
    // A rejected edit leaves the model untouched.
    if (result == QDialog::Accepted)
        answer(model_.edit(engineText(editDialog_->user()), engineText(editDialog_->password())));
}

void UsersDialog::answer(const UsersResult& result) {
    // Each warning gets its own message box, one after another in the result's order.
    for (const UsersWarning& warning : result.warnings)
        showMessageBox(this, &application_.languages(), QMessageBox::Warning,
                       fromEngineText(application_.languages(), warning.text));
    if (result.closeDialog) {
        user_->clear();
        password_->clear();
        // QDialog::reject is called directly because this class's reject() would click Cancel
        // again.
        QDialog::reject();
    }
}

void UsersDialog::setButtonsEnabled(bool enabled) {
    for (QToolButton* button : buttons_)
        button->setEnabled(enabled);
}

std::string UsersDialog::engineText(const QString& text) const {
    // Text crosses to the engine through the language manager's conversion, the reverse of
    // fromEngineText.
    return toEngineText(application_.languages(), text);
}

} // namespace sentrovel
