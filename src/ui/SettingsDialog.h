#pragma once

#include "SentrovelDialog.h"
#include "core/ApplyFlags.h"

#include <array>
#include <vector>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;

namespace sentrovel {

class EngineForWindows;

// The settings dialog: "IP Checkout" (the checkout switch and its four periods in
// seconds) and "Options" (the language, switched at once, the authentication
// mode and whether plain-HTTP viewers get the video through the engine). A changed control turns light yellow
// and enables its tab's Apply and Undo; Apply or Undo of that tab, through the engine, brings it back to
// white. Close keeps unapplied changes, still marked.
class SettingsDialog : public SentrovelDialog {
    Q_OBJECT

public:
    // The controls' tags: the tab whose Apply and Undo a change enables.
    enum class Tab { IpCheckout = 0, Options = 1 };

    SettingsDialog(EngineForWindows& application, QWidget* parent);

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
    void showOptions();
    void applyIpCheckout();
    void pickLanguage(int position);
    void settingsApplied(ApplyFlag group);

    EngineForWindows& application_;
    QToolButton* close_;
    QCheckBox* checkoutActive_;
    std::array<QLineEdit*, 4> periods_{}; // checkout, retry, exception, update
    std::array<QLabel*, 4> periodLabels_{};
    QComboBox* language_;
    QRadioButton* authSingle_;
    QRadioButton* authDouble_;
    QCheckBox* videoRelay_;
    // Per tab: its controls, Apply and Undo.
    struct TabControls {
        std::vector<QWidget*> controls;
        QToolButton* apply = nullptr;
        QToolButton* undo = nullptr;
    };
    std::array<TabControls, 2> tabs_{};
    TabControls& controlsOf(Tab tab) { return tabs_[static_cast<std::size_t>(tab)]; }
};

} // namespace sentrovel
