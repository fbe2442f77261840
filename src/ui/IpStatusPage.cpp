/*
 * Shows the engine's IP status on one tab page and keeps it current. The constructor lays out the
 * picture, the heading with the status word, a grid of caption and time rows, and a "Check now"
 * button that only sends a command to the engine. showStatus() redraws everything from an
 * IpStatusView. It runs once at build time, again on each ipStatusChanged, and on a language
 * switch so the times follow the new locale.
 */
#include "IpStatusPage.h"

#include "Artwork.h"
#include "EngineText.h"
#include "FlatButton.h"
#include "TranslatableTexts.h"
#include "WindowsColour.h"
#include "application/EngineForWindows.h"
#include "base/DateTimeText.h"
#include "core/EngineCommands.h"
#include "core/EngineEvents.h"
#include "core/MainWindowState.h"
#include "lang/LanguageLocale.h"
#include "lang/LanguageManager.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace sentrovel {

IpStatusPage::IpStatusPage(EngineForWindows& application, TranslatableTexts& texts, QWidget* parent)
    : QWidget(parent), application_(application) {
    setObjectName(QStringLiteral("TabSheetIP"));
    picture_ = namedLabel(this, "ImageIPStatus");
    // 128 pixels matches the pixmap that showStatus draws into it.
    picture_->setFixedSize(128, 128);

    auto* title = namedLabel(this, "LabelIPTitle");
    texts.text(3, title);
    // The title is scaled 1.5 times and bold. Its returned font, underlined, goes to the status
    // word, so both share one size.
    QFont wordFont = setScaledFont(title, 1.5);
    statusWord_ = namedLabel(this, "LabelIPStatus");
    wordFont.setUnderline(true);
    statusWord_->setFont(wordFont);

    auto* times = new QGroupBox(this);
    auto* grid = new QGridLayout(times);
    // Each row puts the translated caption in column 0 and the value label in column 1. The value
    // label is written back through the reference into the member named by the caller.
    const auto addRow = [&](int row, const char* captionName, int captionId, QLabel*& value,
                            const char* valueName) {
        auto* caption = namedLabel(times, captionName);
        texts.text(captionId, caption);
        grid->addWidget(caption, row, 0);
        value = namedLabel(times, valueName);
        // A minimum width of 160 keeps a row from resizing as its time text changes.
        value->setMinimumWidth(160);
        grid->addWidget(value, row, 1);
    };
    addRow(0, "LabelIPCheck", 5, lastCheck_, "LabelLastIPCheck");
    addRow(1, "LabelIPUpdate", 8, lastUpdate_, "LabelLastIPUpdate");
    addRow(2, "LabelIPError", 7, lastError_, "LabelLastIPError");
    addRow(3, "LabelIPException", 6, lastException_, "LabelLastIPException");

    checkNow_ = flatButton(this, "PngSpeedButtonCheckIPNow", Artwork::button("refresh"), QSize(140, 34));
    // This overrides the icon-only style that flatButton sets, so the caption shows beside the
    // picture.
    checkNow_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    texts.text(9, checkNow_);
    // The button only asks the engine to check. The page changes when ipStatusChanged follows.
    connect(checkNow_, &QToolButton::clicked, this, [this] { application_.commands().checkIpNow(); });

    auto* heading = new QHBoxLayout;
    heading->addWidget(title);
    heading->addWidget(statusWord_);
    heading->addStretch();
    auto* right = new QVBoxLayout;
    right->addLayout(heading);
    right->addWidget(times);
    right->addWidget(checkNow_);
    right->addStretch();
    auto* page = new QHBoxLayout(this);
    page->setContentsMargins(16, 12, 16, 8);
    page->setSpacing(24);
    page->addWidget(picture_, 0, Qt::AlignTop);
    page->addLayout(right, 1);

    const MainWindowState& state = application_.mainWindow();
    connect(&state, &MainWindowState::ipStatusChanged, this, &IpStatusPage::showStatus);
    // The times are written in the interface language.
    connect(&application_.events(), &EngineEvents::languageSwitched, this,
            [this] { showStatus(application_.mainWindow().ipStatus()); });
    // The first call fills the page from the current state before any change arrives.
    showStatus(state.ipStatus());
}

void IpStatusPage::showStatus(const IpStatusView& status) {
    const LanguageManager& languages = application_.languages();
    // The picture is drawn at the widget's device pixel ratio, so it stays sharp on high-density
    // screens. Artwork::ipStatus shows "checking" for any index outside 0–3.
    picture_->setPixmap(Artwork::pixmap(Artwork::ipStatus(status.pictureIndex), 128, devicePixelRatioF()));
    statusWord_->setText(fromEngineText(languages, status.caption));
    setTextColour(statusWord_, textColour(status.colour));
    // The locale is built again on each call from the current language, so a switch takes effect
    // on the next redraw.
    const QLocale locale(QString::fromStdString(localeForLanguageId(languages.currentLanguageId())));
    const auto showTime = [&locale](QLabel* label, const std::optional<WallTime>& time) {
        // A time that has never happened clears its label instead of keeping an old one.
        label->setText(time ? localeDateTimeText(*time, locale) : QString());
    };
    showTime(lastCheck_, status.lastCheck);
    showTime(lastUpdate_, status.lastUpdate);
    showTime(lastError_, status.lastError);
    showTime(lastException_, status.lastException);
}

} // namespace sentrovel
