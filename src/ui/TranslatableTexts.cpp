/*
 * Registers each translatable widget text with the window's language controller. add() looks up
 * the designed text in the window-ID table for the controller's section, applies it at once, then
 * hands the controller a setter that converts its UTF-16 text back to a QString. The typed helpers
 * only wrap add() around the matching widget setter.
 */
#include "TranslatableTexts.h"

#include "lang/WindowTranslationIds.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <stdexcept>

namespace sentrovel {

QString TranslatableTexts::designedText(int id) const {
    // This is a linear search over the whole ID table on each registration.
    for (const WindowTranslationId& entry : windowTranslationIds()) {
        if (entry.section == controller_.section() && entry.id == id)
            return QString::fromUtf8(entry.designedText);
    }
    // An ID missing from the section throws at registration, before the window is used.
    throw std::invalid_argument("No translation ID " + std::to_string(id) + " in " + controller_.section());
}

void TranslatableTexts::add(int id, std::function<void(const QString& text)> apply) {
    const QString designed = designedText(id);
    // The widget shows the designed text even if the language never switches.
    apply(designed);
    controller_.addProperty(
        id, designed.toStdU16String(),
        [apply = std::move(apply)](const std::u16string& text) { apply(QString::fromStdU16String(text)); });
}

void TranslatableTexts::text(int id, QLabel* label) {
    add(id, [label](const QString& text) { label->setText(text); });
}

void TranslatableTexts::text(int id, QAbstractButton* button) {
    add(id, [button](const QString& text) { button->setText(text); });
}

void TranslatableTexts::title(int id, QGroupBox* box) {
    add(id, [box](const QString& text) { box->setTitle(text); });
}

void TranslatableTexts::hint(int id, QWidget* widget) {
    add(id, [widget](const QString& text) {
        widget->setToolTip(text);
        widget->setAccessibleName(text);
    });
}

void TranslatableTexts::tabTitle(int id, QTabWidget* tabs, int index) {
    add(id, [tabs, index](const QString& text) { tabs->setTabText(index, text); });
}

void TranslatableTexts::columnTitles(int id, QTableWidget* table) {
    add(id, [table](const QString& text) {
        // Splits on CRLF, CR or LF, so "A\r\nB" gives two column headers; an extra line gives an
        // extra header.
        table->setHorizontalHeaderLabels(text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))));
    });
}

} // namespace sentrovel
