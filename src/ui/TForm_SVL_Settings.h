#pragma once

#include "SentrovelDialog.h"

#include <array>
#include <vector>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QRadioButton;
class QToolButton;

namespace sentrovel {

class EngineApplication;

// The settings dialog: "IP Checkout" (the checkout switch and its four periods in
// seconds) and "Options" (the language, switched at once, and the authentication
// mode). A changed control turns light yellow and enables its tab's Apply and Undo;
// Apply or Undo of that tab, through the engine, brings it back to white. Close
// keeps unapplied changes, still marked.
class TForm_SVL_Settings : public SentrovelDialog {
    Q_OBJECT

public:
    // The controls' tags: the tab whose Apply and Undo a change enables.
    enum Tab { IpCheckoutTab = 1, OptionsTab = 2 };

    TForm_SVL_Settings(EngineApplication& application, QWidget* parent);

    QAbstractButton* escapeButton() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildIpCheckoutTab();
    QWidget* buildOptionsTab();
    QLineEdit* periodField(const char* componentName, QWidget* parent);
    QHBoxLayout* buildApplyUndo(Tab tab, QWidget* page, const char* applyName, int applyHintId,
                                const char* undoName, int undoHintId);
    void watch(QWidget* control, Tab tab);
    void markChanged(QWidget* control, Tab tab);
    void resetMarking(Tab tab);
    void showIpCheckout();
    void showAuthMode();
    void applyIpCheckout();
    void pickLanguage(int position);
    void settingsApplied(int group);

    EngineApplication& application_;
    QToolButton* close_;
    QCheckBox* checkoutActive_;
    std::array<QLineEdit*, 4> periods_{}; // checkout, retry, exception, update
    QComboBox* language_;
    QRadioButton* authSingle_;
    QRadioButton* authDouble_;
    // Per tab (by tag): its controls, Apply and Undo.
    struct TabControls {
        std::vector<QWidget*> controls;
        QToolButton* apply = nullptr;
        QToolButton* undo = nullptr;
    };
    std::array<TabControls, 3> tabs_{};
};

} // namespace sentrovel
