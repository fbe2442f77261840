/*
 * Builds the log tab: a read-only, unwrapped memo mirroring the engine's memo lines, a hidden
 * access-code field, and an administrator panel of three check boxes. The memo is filled from
 * MainWindowState's lines and then kept in step by its append, trim and clear signals. The check
 * boxes send clicks to AdminPanel and are shown or hidden by the engine's adminPanelShownChanged.
 * A double-click in the memo asks the engine to clear the log instead of selecting text.
 */
#include "LogPage.h"

#include "EngineText.h"
#include "application/EngineForWindows.h"
#include "core/AdminPanel.h"
#include "core/EngineCommands.h"
#include "core/EngineEvents.h"
#include "core/MainWindowState.h"
#include "lang/LanguageManager.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace sentrovel {

namespace {

QCheckBox* adminCheckBox(const char* componentName, const char* caption, QWidget* parent) {
    // Never translated: the administrator's own words.
    auto* box = new QCheckBox(QString::fromLatin1(caption), parent);
    // The object name matches the component the box stands for, like every other widget here.
    box->setObjectName(QString::fromLatin1(componentName));
    return box;
}

} // namespace

LogPage::LogPage(EngineForWindows& application, QWidget* parent)
    : QWidget(parent), application_(application) {
    setObjectName(QStringLiteral("TabSheetLog"));
    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName(QStringLiteral("MemoLog"));
    memo_->setReadOnly(true);
    memo_->setFrameShape(QFrame::NoFrame);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Mouse events of a scroll area go to its viewport, so the filter watches the viewport and not
    // the memo itself.
    memo_->viewport()->installEventFilter(this);

    accessCode_ = new QLineEdit(this);
    accessCode_->setObjectName(QStringLiteral("EditAdminMode"));
    accessCode_->setFrame(false);
    accessCode_->setFixedWidth(80);
    // Each typed character shows as a blank: nothing tells an onlooker that a code is typed.
    accessCode_->setEchoMode(QLineEdit::Password);
    accessCode_->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 32; }"));
    // On every change the whole field's text goes to the admin panel as toStdString's UTF-8, not
    // through the engine's code page.
    connect(accessCode_, &QLineEdit::textChanged, this,
            [this](const QString& text) { application_.admin().accessCodeTyped(text.toStdString()); });

    // The panel must exist before the layout below adds adminPanel_.
    buildAdminPanel();
    auto* top = new QHBoxLayout;
    top->addWidget(adminPanel_);
    top->addStretch();
    top->addWidget(accessCode_);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 2, 0, 0);
    page->setSpacing(2);
    page->addLayout(top);
    page->addWidget(memo_, 1);

    const MainWindowState& state = application_.mainWindow();
    // Lines already kept are replayed before the signals are connected, so a page built late still
    // shows the earlier log.
    for (const std::string& line : state.memoLines())
        appendLine(line);
    connect(&state, &MainWindowState::logLineAppended, this, &LogPage::appendLine);
    connect(&state, &MainWindowState::memoTrimmed, this, &LogPage::trimLines);
    // Clearing goes straight to the memo, since nothing needs converting.
    connect(&state, &MainWindowState::memoCleared, memo_, &QPlainTextEdit::clear);
}

void LogPage::buildAdminPanel() {
    adminPanel_ = new QWidget(this);
    adminPanel_->setObjectName(QStringLiteral("PanelAdmin"));
    adminView_ = adminCheckBox("CheckBoxAdminMode", "Administrator view", adminPanel_);
    showConnections_ = adminCheckBox("CheckBoxAdminConnect", "Show connections", adminPanel_);
    showGetHeaders_ = adminCheckBox("CheckBoxAdminGET", "Show GET headers", adminPanel_);
    auto* row = new QHBoxLayout(adminPanel_);
    row->setContentsMargins(4, 0, 4, 0);
    row->addWidget(adminView_);
    row->addWidget(showConnections_);
    row->addWidget(showGetHeaders_);

    AdminPanel& admin = application_.admin();
    // The boxes start from the admin panel's state. Changes go back only on clicked, which
    // setChecked does not emit, so the engine's adminViewChanged below never echoes back to it.
    adminView_->setChecked(admin.adminView());
    showConnections_->setChecked(admin.showConnections());
    showGetHeaders_->setChecked(admin.showGetHeaders());
    connect(adminView_, &QCheckBox::clicked, this, [&admin](bool on) { admin.setAdminView(on); });
    connect(showConnections_, &QCheckBox::clicked, this, [&admin](bool on) { admin.setShowConnections(on); });
    connect(showGetHeaders_, &QCheckBox::clicked, this, [&admin](bool on) { admin.setShowGetHeaders(on); });

    const EngineEvents& events = application_.events();
    // Only the administrator view has an engine signal; the other two boxes are set from the admin
    // panel only here.
    connect(&events, &EngineEvents::adminViewChanged, adminView_, &QCheckBox::setChecked);
    connect(&events, &EngineEvents::adminPanelShownChanged, this, &LogPage::showAdminPanel);
    // The panel starts as the admin panel reports it, hidden unless shown.
    adminPanel_->setVisible(admin.panelShown());
}

void LogPage::showAdminPanel(bool shown) {
    adminPanel_->setVisible(shown);
    // The code must be typed again to reach the panel.
    if (!shown)
        accessCode_->clear();
}

void LogPage::appendLine(const std::string& line) {
    // Each line is converted from the engine's code page of the current language.
    memo_->appendPlainText(fromEngineText(application_.languages(), line));
}

void LogPage::trimLines(int count) {
    QTextCursor cursor(memo_->document());
    cursor.movePosition(QTextCursor::Start);
    // The selection runs from the start across count block boundaries, so deleting it removes the
    // first count lines. With lines a, b, c and a count of 2, only c is left.
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, count);
    cursor.removeSelectedText();
}

bool LogPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == memo_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        application_.commands().clearLogView();
        // Returning true consumes the double-click, so the memo does not also select a word.
        return true;
    }
    // Every other event goes on as usual.
    return QWidget::eventFilter(watched, event);
}

} // namespace sentrovel
