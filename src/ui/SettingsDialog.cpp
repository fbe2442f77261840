/*
 * Builds the settings dialog with two tabs, IP checkout and options. Each tab keeps its watched
 * controls and its Apply and Undo buttons in its TabControls. watch wires each control's
 * user-change signal to markChanged, which paints the control yellow and enables its tab's
 * buttons. resetMarking paints the tab white again and disables the buttons. Apply and Undo send
 * commands to the engine. When the engine's settingsChanged signal arrives, showIpCheckout or
 * showOptions refills the matching tab and resets its marking. In the constructor, the tabs must
 * exist before show*, and registerTexts comes last.
 */
#include "SettingsDialog.h"

#include "Artwork.h"
#include "ButtonTabWidget.h"
#include "EngineText.h"
#include "FlatButton.h"
#include "LanguageMessageBox.h"
#include "WindowsColour.h"
#include "application/EngineForWindows.h"
#include "core/EngineCommands.h"
#include "core/EngineEvents.h"
#include "core/IpCheckoutFields.h"
#include "lang/LanguageManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

namespace sentrovel {

namespace {

// The four periods in the order of the fields (periods_) and of IpCheckoutField.
constexpr std::array<std::string IpCheckoutFields::*, 4> periodTexts{
    &IpCheckoutFields::checkoutPeriod, &IpCheckoutFields::retryPeriod, &IpCheckoutFields::exceptionPeriod,
    &IpCheckoutFields::updatePeriod};

// Base, Window and Button are all set so that line edits, pages and buttons each take the colour.
// Autofill is off only for a button painted white, so a yellow check box fills its area and
// returns to transparent when reset.
void setBackground(QWidget* control, std::uint32_t colour) {
    QPalette look = control->palette();
    look.setColor(QPalette::Base, surfaceColour(colour));
    look.setColor(QPalette::Window, surfaceColour(colour));
    look.setColor(QPalette::Button, surfaceColour(colour));
    control->setPalette(look);
    // Unchanged, a check box or radio button shows what lies behind it (no white strip in a grey box).
    control->setAutoFillBackground(colour != designColour::white ||
                                   qobject_cast<QAbstractButton*>(control) == nullptr);
}

// A white page: not a button, so it autofills.
QWidget* whitePage(QWidget* parent) {
    auto* page = new QWidget(parent);
    setBackground(page, designColour::white);
    return page;
}

} // namespace

// The dialog uses a 663×352 client area and the section name as its object name and translation
// section.
SettingsDialog::SettingsDialog(EngineForWindows& application, QWidget* parent)
    : SentrovelDialog(application.languages(), "Form_SVL_Settings", QSize(663, 352), parent),
      application_(application) {
    auto* tabs = new ButtonTabWidget(QSize(130, 36), this);
    tabs->setObjectName(QStringLiteral("PageControlSettings"));
    tabs->addTab(buildIpCheckoutTab(), QString());
    texts().tabTitle(2, tabs, 0);
    tabs->addTab(buildOptionsTab(), QString());
    texts().tabTitle(17, tabs, 1);
    // Placed as the tab widget's corner widget. Its click rejects the dialog, which only closes
    // it.
    close_ = flatButton(this, "PngSpeedButtonConfigClose", Artwork::button("close"), QSize(36, 36));
    texts().hint(22, close_);
    connect(close_, &QToolButton::clicked, this, &QDialog::reject);
    tabs->setCornerWidget(close_, Qt::TopRightCorner);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(6, 6, 6, 6);
    page->addWidget(tabs);

    // Connected before the first refill, so no engine report after construction is missed.
    connect(&application_.events(), &EngineEvents::settingsChanged, this, &SettingsDialog::settingsApplied);
    // Both show* calls use the Apply and Undo pointers set by buildApplyUndo, so they must follow
    // the tab builders.
    showIpCheckout();
    showOptions();
    // Called last, once every translatable text has been registered.
    registerTexts();
}

QWidget* SettingsDialog::buildIpCheckoutTab() {
    QWidget* page = whitePage(this);
    page->setObjectName(QStringLiteral("TabSheetIPCheckout"));
    checkoutActive_ = new QCheckBox(page);
    checkoutActive_->setObjectName(QStringLiteral("CheckBoxCheckoutIP"));
    texts().text(6, checkoutActive_);
    watch(checkoutActive_, Tab::IpCheckout);

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(12);
    struct Period {
        const char* label;
        int id;
        const char* field;
    };
    // The order must match periodTexts and IpCheckoutField: an error's field index picks its label
    // and field from periodLabels_ and periods_.
    static constexpr std::array<Period, 4> periods{{{"LabelCheckoutPeriod", 3, "EditIPCheckoutPeriod"},
                                                    {"LabelRetryPeriod", 4, "EditIPRetryPeriod"},
                                                    {"LabelExceptionPeriod", 24, "EditIPExceptionPeriod"},
                                                    {"LabelUpdatePeriod", 5, "EditIPUpdatePeriod"}}};
    for (std::size_t i = 0; i < periods.size(); ++i) {
        QLabel* label = namedLabel(page, periods[i].label);
        texts().text(periods[i].id, label);
        periodLabels_[i] = label;
        periods_[i] = periodField(periods[i].field, page);
        fields->addWidget(label, static_cast<int>(i), 0);
        fields->addWidget(periods_[i], static_cast<int>(i), 1);
    }
    // The stretch in the empty third column keeps labels and fields packed at the left.
    fields->setColumnStretch(2, 1);

    QHBoxLayout* buttons =
        buildApplyUndo(Tab::IpCheckout, page, "PngSpeedButtonApply1", 7, "PngSpeedButtonUndo1", 8);
    const TabControls& tab = controlsOf(Tab::IpCheckout);
    connect(tab.apply, &QToolButton::clicked, this, &SettingsDialog::applyIpCheckout);
    // Undo does not touch the fields itself; showIpCheckout is the only place the code refills
    // them.
    connect(tab.undo, &QToolButton::clicked, this, [this] { application_.commands().undoIpCheckout(); });

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 18, 12, 8);
    layout->addWidget(checkoutActive_);
    layout->addSpacing(12);
    layout->addLayout(fields);
    layout->addStretch();
    layout->addLayout(buttons);
    return page;
}

// Any number of digits gets through the validator; a value that is too large is answered by the
// engine's error on Apply.
QLineEdit* SettingsDialog::periodField(const char* componentName, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(componentName));
    field->setFixedWidth(90);
    // Whole seconds: digits only (an empty field is answered on Apply).
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field));
    // textEdited fires only for the operator's typing, so setText in showIpCheckout never marks a
    // field.
    watch(field, Tab::IpCheckout);
    return field;
}

// A tab's Apply and Undo, kept in its controls, on a row at the right; the caller connects them.
QHBoxLayout* SettingsDialog::buildApplyUndo(Tab tab, QWidget* page, const char* applyName, int applyHintId,
                                            const char* undoName, int undoHintId) {
    // Stored in the tab's controls so markChanged and resetMarking can reach the buttons later.
    TabControls& controls = controlsOf(tab);
    controls.apply = flatButton(page, applyName, Artwork::button("accept"), QSize(40, 40));
    texts().hint(applyHintId, controls.apply);
    controls.undo = flatButton(page, undoName, Artwork::button("undo"), QSize(40, 40));
    texts().hint(undoHintId, controls.undo);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(controls.apply);
    row->addWidget(controls.undo);
    return row;
}

QWidget* SettingsDialog::buildOptionsTab() {
    QWidget* page = whitePage(this);
    page->setObjectName(QStringLiteral("TabSheetOptions"));
    QLabel* languageLabel = namedLabel(page, "LabelLanguage");
    texts().text(23, languageLabel);
    language_ = new QComboBox(page);
    language_->setObjectName(QStringLiteral("ComboBoxLanguage"));
    // Filled once; a row's position is what selectLanguage and selectedLanguage exchange with the
    // engine.
    for (const QString& name : application_.commands().languageNames())
        language_->addItem(name);
    // activated fires only on the operator's choice, not on the setCurrentIndex in showEvent, so
    // showing the dialog never switches the language.
    connect(language_, &QComboBox::activated, this, &SettingsDialog::pickLanguage);

    auto* group = new QGroupBox(page);
    group->setObjectName(QStringLiteral("GroupBoxAuth"));
    texts().title(25, group);
    authSingle_ = new QRadioButton(group);
    authSingle_->setObjectName(QStringLiteral("RadioButtonAuthSingle"));
    texts().text(26, authSingle_);
    authDouble_ = new QRadioButton(group);
    authDouble_->setObjectName(QStringLiteral("RadioButtonAuthDouble"));
    texts().text(27, authDouble_);
    // The default is set before watch connects toggled, so it does not mark the button.
    authDouble_->setChecked(true);
    watch(authSingle_, Tab::Options);
    watch(authDouble_, Tab::Options);
    auto* radios = new QVBoxLayout(group);
    radios->addWidget(authSingle_);
    radios->addWidget(authDouble_);
    videoRelay_ = new QCheckBox(page);
    videoRelay_->setObjectName(QStringLiteral("CheckBoxVideoRelay"));
    texts().text(30, videoRelay_);
    watch(videoRelay_, Tab::Options);

    QHBoxLayout* buttons =
        buildApplyUndo(Tab::Options, page, "PngSpeedButtonApply2", 28, "PngSpeedButtonUndo2", 29);
    const TabControls& tab = controlsOf(Tab::Options);
    connect(tab.apply, &QToolButton::clicked, this, [this] {
        // Single maps to 0 and double to 1, the same mapping showOptions reads back from
        // authMode().
        application_.commands().applyOptions({authSingle_->isChecked() ? 0 : 1, videoRelay_->isChecked()});
    });
    connect(tab.undo, &QToolButton::clicked, this, [this] { application_.commands().undoAuthMode(); });

    // The label above its list: a label that changes with the language never moves the list.
    auto* languageRow = new QGridLayout;
    languageRow->addWidget(languageLabel, 0, 0);
    languageRow->addWidget(language_, 1, 0);
    languageRow->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 18, 12, 8);
    layout->addLayout(languageRow);
    layout->addSpacing(12);
    layout->addWidget(group);
    layout->addSpacing(12);
    layout->addWidget(videoRelay_);
    layout->addStretch();
    layout->addLayout(buttons);
    return page;
}

// A control the operator changes: the check box's and radio buttons' clicks, the fields' edits.
void SettingsDialog::watch(QWidget* control, Tab tab) {
    // Kept so resetMarking can repaint it white.
    controlsOf(tab).controls.push_back(control);
    if (auto* field = qobject_cast<QLineEdit*>(control))
        connect(field, &QLineEdit::textEdited, this, [this, control, tab] { markChanged(control, tab); });
    else if (auto* radio = qobject_cast<QRadioButton*>(control))
        // A click on the option already chosen changes nothing: only the one that becomes checked counts.
        connect(radio, &QRadioButton::toggled, this, [this, control, tab](bool checked) {
            // For example, clicking single while double is checked emits toggled(false) for
            // double, which is ignored, and toggled(true) for single, which is marked. The
            // programmatic setChecked in showOptions also emits toggled; the resetMarking that
            // follows clears that mark.
            if (checked)
                markChanged(control, tab);
        });
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        connect(button, &QAbstractButton::clicked, this, [this, control, tab] { markChanged(control, tab); });
}

void SettingsDialog::markChanged(QWidget* control, Tab tab) {
    // Only this control turns yellow, but both buttons of its tab are enabled.
    setBackground(control, designColour::changedYellow);
    controlsOf(tab).apply->setEnabled(true);
    controlsOf(tab).undo->setEnabled(true);
}

// Repaints every watched control of the tab, not just the ones that were marked.
void SettingsDialog::resetMarking(Tab tab) {
    for (QWidget* control : controlsOf(tab).controls)
        setBackground(control, designColour::white);
    controlsOf(tab).apply->setEnabled(false);
    controlsOf(tab).undo->setEnabled(false);
}

// The engine's values, as applied; the tab then looks unchanged.
void SettingsDialog::showIpCheckout() {
    const IpCheckoutFields fields = application_.commands().ipCheckoutFields();
    for (std::size_t i = 0; i < periods_.size(); ++i)
        periods_[i]->setText(QString::fromStdString(fields.*periodTexts[i]));
    checkoutActive_->setChecked(fields.active);
    // Comes after the setText and setChecked calls, so the tab ends up unmarked.
    resetMarking(Tab::IpCheckout);
}

// resetMarking must come after the setChecked calls, because checking a radio button marks it
// through toggled.
void SettingsDialog::showOptions() {
    (application_.commands().authMode() == 0 ? authSingle_ : authDouble_)->setChecked(true);
    videoRelay_->setChecked(application_.commands().videoRelay());
    resetMarking(Tab::Options);
}

// Any other flag leaves both tabs as they are.
void SettingsDialog::settingsApplied(ApplyFlag group) {
    if (group == ApplyFlag::RearmIpCheckout)
        showIpCheckout();
    else if (group == ApplyFlag::AuthModeButtons)
        showOptions();
}

void SettingsDialog::applyIpCheckout() {
    // Sent as typed, so a field may be digits only or empty.
    IpCheckoutFields fields;
    for (std::size_t i = 0; i < periods_.size(); ++i)
        fields.*periodTexts[i] = periods_[i]->text().toStdString();
    fields.active = checkoutActive_->isChecked();
    // Applied, the engine refills the tab (settingsChanged); a field in error changes nothing.
    if (const auto error = application_.commands().applyIpCheckout(fields)) {
        const auto index = static_cast<std::size_t>(error->field);
        // Named as its label shows it, in the interface language.
        const LanguageManager& languages = application_.languages();
        // QString::arg fills the template's two lowest-numbered placeholders, first with the
        // label's current text and then with largestPeriodSeconds.
        const QString message = fromEngineText(languages, languages.constantValue("svb_ErrorPeriod"))
                                    .arg(periodLabels_[index]->text(), QString::number(largestPeriodSeconds));
        showMessageBox(this, &languages, QMessageBox::Warning, message);
        QLineEdit* field = periods_[index];
        // Focuses the field in error with its text selected, so the operator can retype it at
        // once.
        field->setFocus();
        field->selectAll();
    }
}

void SettingsDialog::pickLanguage(int position) {
    // An error comes back as the engine's own text and is shown unconverted in a critical message
    // box.
    if (const auto error = application_.commands().selectLanguage(position))
        showMessageBox(this, &application_.languages(), QMessageBox::Critical,
                       QString::fromStdString(*error));
}

void SettingsDialog::showEvent(QShowEvent* event) {
    // Brings the list in line with the engine's selection on every opening, before the base class
    // centres the dialog.
    language_->setCurrentIndex(application_.commands().selectedLanguage());
    SentrovelDialog::showEvent(event);
}

QAbstractButton* SettingsDialog::escapeButton() const {
    // Escape therefore acts like the close button, which rejects the dialog.
    return close_;
}

} // namespace sentrovel
