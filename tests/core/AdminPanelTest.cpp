/*
 * Tests the administrator panel through its public calls and the two EngineEvents signals it
 * raises. The fixture turns each signal into a text in changes, so a test checks both what was
 * signalled and in what order. Typing the access code only shows the panel, and the view is a
 * separate switch. Switching the view off hides the panel and stops connection tracing, while the
 * connections box keeps its state.
 */
#include "core/AdminPanel.h"

#include <gtest/gtest.h>

namespace sentrovel {
namespace {

class AdminPanelTest : public ::testing::Test {
protected:
    // Connected in the constructor, before any test body runs, so no signal is missed.
    AdminPanelTest() {
        QObject::connect(&events, &EngineEvents::adminPanelShownChanged,
                         [this](bool shown) { changes.push_back(shown ? "panel shown" : "panel hidden"); });
        QObject::connect(&events, &EngineEvents::adminViewChanged,
                         [this](bool on) { changes.push_back(on ? "view on" : "view off"); });
    }

    EngineEvents events;
    // Declared after events, so it is built from an EngineEvents that already exists.
    AdminPanel panel{events};
    std::vector<std::string> changes;
};

TEST_F(AdminPanelTest, OnlyTheExactCodeShowsThePanel) {
    const std::string code = adminAccessCode();
    ASSERT_EQ(code.size(), 10u);
    // Near misses of the ten-character code: nine characters, one extra at either end, and empty.
    for (const std::string& near : {code.substr(0, 9), code + "x", "x" + code, std::string()}) {
        EXPECT_FALSE(panel.accessCodeTyped(near)) << near.size();
        EXPECT_TRUE(changes.empty());
    }
    EXPECT_TRUE(panel.accessCodeTyped(code));
    EXPECT_EQ(changes, std::vector<std::string>{"panel shown"});
    EXPECT_FALSE(panel.adminView()) << "the code shows the panel, it does not switch the view on";
}

TEST_F(AdminPanelTest, UncheckingTheViewHidesThePanelAndEndsTheTraces) {
    panel.accessCodeTyped(adminAccessCode());
    panel.setShowConnections(true);
    EXPECT_FALSE(panel.tracesConnections()) << "the view is off";
    panel.setAdminView(true);
    EXPECT_TRUE(panel.tracesConnections());
    // The GET-headers box was never ticked, so that trace stays off even with the view on.
    EXPECT_FALSE(panel.tracesGetHeaders());
    panel.setAdminView(false);
    EXPECT_FALSE(panel.panelShown());
    EXPECT_FALSE(panel.tracesConnections());
    EXPECT_TRUE(panel.showConnections()) << "the box keeps its state";
    // The view goes off before the panel hides.
    EXPECT_EQ(changes, (std::vector<std::string>{"panel shown", "view on", "view off", "panel hidden"}));
}

} // namespace
} // namespace sentrovel
