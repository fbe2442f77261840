/*
 * Builds the information dialog: maker name, product line, version, credits, web link and close
 * button, laid out in nested box layouts. Each translatable widget is bound to its ID in the
 * Form_SVL_Info section through texts() as soon as it is made, and registerTexts runs once all
 * bindings exist. The version number and the two logos carry no translation.
 */
#include "AboutDialog.h"

#include "Artwork.h"
#include "FlatButton.h"
#include "MakerLink.h"
#include "WindowsColour.h"
#include "application/EngineForWindows.h"
#include "base/ProgramVersion.h"
#include "core/MakerWebsite.h"
#include "lang/LanguageManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace sentrovel {

namespace {

// Every caption here is given a font of its own, a plain one (scale 1) too.
QLabel* label(const char* componentName, QWidget* parent, qreal scale = 1.0, bool bold = false) {
    QLabel* made = namedLabel(parent, componentName);
    setScaledFont(made, scale, bold);
    return made;
}

QLabel* logo(QWidget* parent, const char* componentName) {
    QLabel* picture = namedLabel(parent, componentName);
    picture->setPixmap(Artwork::pixmap(Artwork::makerLogo(), 96, parent->devicePixelRatioF()));
    return picture;
}

} // namespace

AboutDialog::AboutDialog(EngineForWindows& application, QWidget* parent)
    : SentrovelDialog(application.languages(), "Form_SVL_Info", QSize(744, 504), parent) {
    auto* makerName = label("LabelTitle1", this, 3.5, true);
    setTextColour(makerName, textColour(designColour::makerBlue));
    // ID 3 of Form_SVL_Info; each ID used here belongs to the same component name in that section
    // of the translation table.
    texts().text(3, makerName);
    auto* product = label("LabelTitle2", this, 1.8);
    texts().text(2, product);
    auto* versionCaption = label("LabelVersion", this, 1.2);
    texts().text(16, versionCaption);
    auto* version = label("LabelVersionValue", this, 1.2, true);
    // The version number comes from programVersion as Latin-1 and has no translation ID, so a
    // language switch leaves it alone.
    version->setText(QString::fromLatin1(programVersion));
    auto* developer = label("LabelInfoDev", this);
    texts().text(21, developer);
    auto* artwork = label("LabelInfoIcons", this);
    texts().text(22, artwork);
    auto* address = new MakerLink("LabelInfowww", application, this);
    address->setText(QString::fromLatin1(makerWebAddress));
    // The link's address text is fixed; only its hint is translatable, as ID 23.
    texts().hint(23, address);
    close_ = flatButton(this, "PngSpeedButtonInfoClose", Artwork::button("close"), QSize(46, 46));
    texts().hint(4, close_);
    // The close button accepts the dialog; escapeButton returns this same button.
    connect(close_, &QToolButton::clicked, this, &QDialog::accept);

    auto* title = new QHBoxLayout;
    title->addStretch();
    title->addWidget(logo(this, "ImageLogo1"));
    title->addSpacing(24);
    title->addWidget(makerName);
    title->addSpacing(24);
    title->addWidget(logo(this, "ImageLogo2"));
    title->addStretch();
    auto* versionLine = new QHBoxLayout;
    versionLine->addStretch();
    versionLine->addWidget(versionCaption);
    versionLine->addWidget(version);
    versionLine->addStretch();
    auto* footer = new QHBoxLayout;
    footer->addWidget(address);
    footer->addStretch();
    footer->addWidget(close_);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(24, 40, 16, 12);
    page->addLayout(title);
    page->addSpacing(12);
    page->addWidget(product, 0, Qt::AlignHCenter);
    page->addSpacing(24);
    page->addLayout(versionLine);
    page->addStretch();
    page->addWidget(developer, 0, Qt::AlignHCenter);
    page->addWidget(artwork, 0, Qt::AlignHCenter);
    page->addStretch();
    page->addLayout(footer);
    // Called last, once every caption and hint above is bound to its ID.
    registerTexts();
}

QAbstractButton* AboutDialog::escapeButton() const {
    return close_;
}

} // namespace sentrovel
