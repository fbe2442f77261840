/*
 * Checks that a language switch redraws the main window through MainWindowTranslations. The
 * fixture's presenter builds the caption, status panels, web server hint and grid header from
 * MainWindowFacts into MainWindowState, reading constants through the manager. The tests switch
 * between the built-in English, a German file in code page 1252, and a French file whose labels
 * contain colons. They confirm that addresses and IP status come from the recorded facts, not from
 * the text shown before.
 */
#include "lang/MainWindowTranslations.h"

#include "LanguageFixture.h"

#include <gtest/gtest.h>

namespace sentrovel {
namespace {

using test::LanguageFixture;

// German in code page 1252: "Öffentliche IP" is stored with the byte 0xD6.
const char* germanMainWindow =
    "LANGID=1031\n"
    "[$CONSTANTS]\n"
    "svb_PublicIP=\xd6"
    "ffentliche IP\n"
    "svb_LocalIP=Lokale IP\n"
    "svb_SessionDate=Datum\nsvb_SessionPort=Anschluss\nsvb_SessionUser=Benutzer\n"
    "svb_SessionLast=Letzte\n"
    "svb_StopWebServer=Webserver anhalten\nsvb_StartWebServer=Webserver starten\n"
    "svb_WebServerStarted=Webserver: gestartet\nsvb_WebServerStopped=Webserver: angehalten\n"
    "svb_CHECKING=PR\xdc"
    "FUNG\nsvb_UPDATED=AKTUALISIERT\nsvb_EXCEPTION=AUSNAHME\n"
    "svb_ERROR=FEHLER\nsvb_UNKNOWN=UNBEKANNT\n"
    "svb_IPstatusChecking=IP-Status: Pr\xfc"
    "fung\nsvb_IPstatusUpdated=IP-Status: Aktualisiert\n"
    "svb_IPstatusException=IP-Status: Ausnahme\nsvb_IPstatusError=IP-Status: Fehler\n"
    "svb_IPstatusUnknown=IP-Status: Unbekannt\n"
    "[Form_SVL_Principal]\n1=Morvena - Sentrovel  :: Hauptfenster\n";

// Language files are written and scanned in the constructor before the window exists, so the
// translations attach to a manager that already knows German and French.
class MainWindowTranslationsTest : public ::testing::Test, protected LanguageFixture {
protected:
    MainWindowTranslationsTest() {
        addFile("de.lng", germanMainWindow);
        // Labels with a colon of their own.
        addFile("fr.lng", "LANGID=1036\n[$CONSTANTS]\nsvb_PublicIP=IP : publique\nsvb_LocalIP=IP : locale\n");
        scan();
        facts.setPublicAddress("1.2.3.4");
        facts.setLocalAddress("10.0.0.2");
        window = std::make_unique<MainWindowTranslations>(*manager, presenter);
    }

    MainWindowFacts facts;
    MainWindowState state;
    // The lambda reads manager only when called, which happens after scan has set it. facts and
    // state are declared first because the presenter is built from them.
    MainWindowPresenter presenter{facts, state,
                                  [this](std::string_view name) { return manager->constantValue(name); }};
    // Declared last, so it is destroyed before the presenter, state and facts.
    std::unique_ptr<MainWindowTranslations> window;
};

TEST_F(MainWindowTranslationsTest, ASwitchRetitlesTheWindowAndKeepsTheAddresses) {
    facts.setWebServerRunning(true);
    manager->setLanguage(1031);
    // The German caption comes from the [Form_SVL_Principal] section, with a leading blank and the
    // version appended.
    EXPECT_EQ(state.caption(), " Morvena - Sentrovel  :: Hauptfenster  1.00.043");
    EXPECT_EQ(state.panel(5), "\xd6"
                              "ffentliche IP: 1.2.3.4");
    EXPECT_EQ(state.panel(6), "Lokale IP: 10.0.0.2");
    EXPECT_EQ(state.panel(4), "Webserver: gestartet");
    EXPECT_EQ(state.webServerHint(), "Webserver anhalten");
    // "ID" and "IP" stay untranslated in both languages.
    EXPECT_EQ(state.gridRow(0),
              (MainWindowState::GridRow{"Datum", "ID", "IP", "Anschluss", "Benutzer", "Letzte"}));

    facts.setWebServerRunning(false);
    manager->setLanguage(1033);
    // The caption is rebuilt from the designed text, not from the German caption shown before.
    EXPECT_EQ(state.caption(), " Morvena - Sentrovel  ::  1.00.043") << "one blank and one version, not two";
    EXPECT_EQ(state.panel(5), "Public IP: 1.2.3.4");
    EXPECT_EQ(state.panel(6), "Local IP: 10.0.0.2");
    EXPECT_EQ(state.panel(4), "Web server: Stopped");
    EXPECT_EQ(state.webServerHint(), "Start web server");
    EXPECT_EQ(state.gridRow(0), (MainWindowState::GridRow{"Date", "ID", "IP", "Port", "User", "Last"}));
}

TEST_F(MainWindowTranslationsTest, TheIpStatusFollowsTheCodeTheCheckoutRecorded) {
    struct Case {
        IpStatusCode code;
        const char* label;
        const char* panel;
    };
    const Case cases[] = {
        {IpStatusCode::Checking,
         "PR\xdc"
         "FUNG",
         "IP-Status: Pr\xfc"
         "fung"},
        {IpStatusCode::Updated, "AKTUALISIERT", "IP-Status: Aktualisiert"},
        {IpStatusCode::Exception, "AUSNAHME", "IP-Status: Ausnahme"},
        {IpStatusCode::Error, "FEHLER", "IP-Status: Fehler"},
        {IpStatusCode::Unknown, "UNBEKANNT", "IP-Status: Unbekannt"},
    };
    // Each pass switches back to English, so the next German switch is a real change and reapplies
    // the status.
    for (const auto& c : cases) {
        facts.setIpStatusCode(c.code);
        // The stamped time must survive the switch, which is expected to change only the texts.
        facts.stampIpStatus(&IpStatusFacts::lastCheck, WallTime(std::chrono::hours(1)));
        manager->setLanguage(1031);
        EXPECT_EQ(state.ipStatus().caption, c.label) << c.label;
        EXPECT_EQ(state.ipStatus().lastCheck, WallTime(std::chrono::hours(1)))
            << "the rest of the status stays";
        EXPECT_EQ(state.panel(3), c.panel) << c.label;
        manager->setLanguage(1033);
    }
    // The last code set was Unknown, so English shows its label.
    EXPECT_EQ(state.ipStatus().caption, "UNKNOWN");
    EXPECT_EQ(state.panel(3), "IP status: Unknown");
}

// A label with a colon of its own and an address full of them: the address is the
// engine's, never cut back out of the text shown before.
TEST_F(MainWindowTranslationsTest, ASwitchShowsTheKnownAddressesInTheNewWords) {
    // The new address exists only in facts, so the switch must read it from there.
    facts.setPublicAddress("2001:db8:85a3::8a2e:370:7348");
    manager->setLanguage(1036);
    // The French label keeps its own " : ", and the address follows after ": ".
    EXPECT_EQ(state.panel(5), "IP : publique: 2001:db8:85a3::8a2e:370:7348");
    EXPECT_EQ(state.panel(6), "IP : locale: 10.0.0.2");
    manager->setLanguage(1033);
    EXPECT_EQ(state.panel(5), "Public IP: 2001:db8:85a3::8a2e:370:7348");
    EXPECT_EQ(state.panel(6), "Local IP: 10.0.0.2");

    // Changed while English is shown; the German switch must show this address, not the IPv6 one
    // displayed before.
    facts.setPublicAddress("203.0.113.9");
    manager->setLanguage(1031);
    EXPECT_EQ(state.panel(5), "\xd6"
                              "ffentliche IP: 203.0.113.9")
        << "the address the checkout reported last";
}

} // namespace
} // namespace sentrovel
