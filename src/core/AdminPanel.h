#pragma once

#include "EngineEvents.h"

#include <atomic>
#include <string>
#include <string_view>

namespace sentrovel {

// The administrator code: 10 characters built from a stored table each time it
// is needed, never shown or logged.
std::string adminAccessCode();

// The administrator panel of the "Log" tab: the hidden field that reveals it when
// the access code is typed, "Administrator view" (SYS log lines, session IDs,
// the traces below) and the two traces "Show connections" and "Show GET headers".
// Changed on the main thread; connection threads read the flags.
class AdminPanel {
public:
    explicit AdminPanel(EngineEvents& events) : events_(events) {}

    // The hidden field's text changed: the panel shows when the text equals the code
    // exactly; nothing else happens otherwise. Answers whether the panel is shown.
    bool accessCodeTyped(std::string_view text);
    // "Administrator view" checked or unchecked; unchecked also hides the panel.
    void setAdminView(bool on);
    // Start-up with [Admin] Log on: the view checked and the panel shown.
    void showChecked();
    void setShowConnections(bool on) { showConnections_ = on; }
    void setShowGetHeaders(bool on) { showGetHeaders_ = on; }

    bool panelShown() const { return panelShown_; }
    std::atomic<bool>& adminView() { return adminView_; }
    const std::atomic<bool>& adminView() const { return adminView_; }
    // Whether a trace is due now: its box is checked and the administrator view is on.
    bool tracesConnections() const { return showConnections_ && adminView_; }
    bool tracesGetHeaders() const { return showGetHeaders_ && adminView_; }
    bool showConnections() const { return showConnections_; }
    bool showGetHeaders() const { return showGetHeaders_; }

private:
    void setPanelShown(bool shown);

    EngineEvents& events_;
    std::atomic<bool> adminView_{false};
    std::atomic<bool> showConnections_{false};
    std::atomic<bool> showGetHeaders_{false};
    bool panelShown_ = false;
};

} // namespace sentrovel
