#pragma once

#include <QMessageBox>

namespace sentrovel {

class LanguageManager;

// A message box of the windows: the product's name as its title and one OK button
// whose word is the interface language's (svb_ButtonOK), not the toolkit's. Without
// a language manager (before one exists) the built-in "OK" serves.
void showMessageBox(QWidget* parent, const LanguageManager* languages, QMessageBox::Icon icon,
                    const QString& text);

} // namespace sentrovel
