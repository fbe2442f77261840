/*
 * Drives the hidden administrator panel: typing the code shows it, and unchecking the
 * administrator view hides it. setAdminView and setPanelShown emit their event only when the state
 * actually changes.
 */
#include "AdminPanel.h"

#include "base/ConstantTime.h"

namespace sentrovel {

// Built afresh on each call; the result is not kept.
std::string adminAccessCode() {
    // Positions in a table: the code never stands in the program as one text.
    static constexpr char table[] = "r7Kq2Zx9Lw4Nm8Bv3Tj6Hc5Pf1Gd0Sa";
    static constexpr int positions[] = {11, 15, 1, 8, 6, 4, 2, 3, 7, 17};
    std::string code;
    for (const int position : positions)
        code += table[position];
    return code;
}

bool AdminPanel::accessCodeTyped(std::string_view text) {
    // The comparison's time does not depend on where the texts differ. A wrong text never hides a
    // panel that is already shown.
    if (constantTimeEquals(text, adminAccessCode()))
        setPanelShown(true);
    return panelShown_;
}

void AdminPanel::setAdminView(bool on) {
    if (adminView_ != on) {
        adminView_ = on;
        Q_EMIT events_.adminViewChanged(on);
    }
    // Unchecking hides the panel even when the view was already off; setPanelShown ignores a panel
    // that is already hidden.
    if (!on)
        setPanelShown(false);
}

void AdminPanel::showChecked() {
    setAdminView(true);
    setPanelShown(true);
}

void AdminPanel::setPanelShown(bool shown) {
    if (panelShown_ == shown)
        return;
    panelShown_ = shown;
    Q_EMIT events_.adminPanelShownChanged(shown);
}

} // namespace sentrovel
