#pragma once

#include "TranslatableTexts.h"
#include "lang/WindowTranslator.h"

#include <QDialog>

class QAbstractButton;

namespace sentrovel {

class LanguageManager;

// What the dialogs share: a fixed client area (as designed, or larger where the texts of the
// current language need it), centred on the screen, no buttons
// in the title bar, shown modally and kept between openings; the caption as
// translation ID 1, with one leading blank after every language switch.
class SentrovelDialog : public QDialog {
    Q_OBJECT

public:
    SentrovelDialog(LanguageManager& languages, const char* section, QSize clientArea, QWidget* parent);

    // Shows the dialog modally, in front, without waiting for it to close.
    void openModal();
    // The button that Escape presses.
    virtual QAbstractButton* escapeButton() const = 0;

protected:
    TranslatableTexts& texts() { return texts_; }
    // Once every translatable text is in: the window joins the language switches.
    void registerTexts() { controller_.activate(); }
    void showEvent(QShowEvent* event) override;

private:
    WindowTranslator controller_;
    TranslatableTexts texts_;
};

} // namespace sentrovel
