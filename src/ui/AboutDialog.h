#pragma once

#include "SentrovelDialog.h"

class QToolButton;

namespace sentrovel {

class EngineForWindows;

// The information dialog: the maker, the product, the version and the maker's web address.
class AboutDialog : public SentrovelDialog {
    Q_OBJECT

public:
    AboutDialog(EngineForWindows& application, QWidget* parent);

    QAbstractButton* escapeButton() const override;

private:
    QToolButton* close_;
};

} // namespace sentrovel
