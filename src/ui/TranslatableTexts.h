#pragma once

#include "lang/WindowTranslator.h"

#include <QString>
#include <functional>

class QAbstractButton;
class QGroupBox;
class QLabel;
class QTabWidget;
class QTableWidget;
class QWidget;

namespace sentrovel {

// Puts a window's translatable widget texts under the language controller by their
// translation IDs. Each widget gets its designed text (the built-in English of the
// window's IDs) at once and the current language's text at every switch.
class TranslatableTexts {
public:
    explicit TranslatableTexts(WindowTranslator& controller) : controller_(controller) {}

    void add(int id, std::function<void(const QString& text)> apply);
    void text(int id, QLabel* label);
    void text(int id, QAbstractButton* button);
    void title(int id, QGroupBox* box);
    // A hint: the tooltip, also the name a screen reader gives the control.
    void hint(int id, QWidget* widget);
    void tabTitle(int id, QTabWidget* tabs, int index);
    // Column titles, one per line of the text.
    void columnTitles(int id, QTableWidget* table);

    // The text the window is designed with for a translation ID of its section.
    QString designedText(int id) const;

private:
    WindowTranslator& controller_;
};

} // namespace sentrovel
