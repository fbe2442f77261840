/*
 * Shows a modal box with the product's name as its title and one OK button. The button takes the
 * interface language's word when a language manager is given.
 */
#include "LanguageMessageBox.h"

#include "EngineText.h"

#include <QAbstractButton>

namespace sentrovel {

void showMessageBox(QWidget* parent, const LanguageManager* languages, QMessageBox::Icon icon,
                    const QString& text) {
    QMessageBox box(icon, QStringLiteral("Sentrovel"), text, QMessageBox::Ok, parent);
    if (languages)
        box.button(QMessageBox::Ok)
            ->setText(fromEngineText(*languages, languages->constantValue("svb_ButtonOK")));
    // exec() blocks until the operator closes the box, which lives on the stack until then.
    box.exec();
}

} // namespace sentrovel
