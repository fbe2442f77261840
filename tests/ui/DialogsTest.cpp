/*
 * Drives the real offscreen windows over a running engine and central-server simulator, then
 * checks what the dialogs show and what ends up in Engine.ini, in the engine and in the
 * simulator's journal of commands. The tests click and type into controls they find by component
 * name. Each test builds its own DesktopWithSim, starts it, and opens a dialog through a button on
 * the main window's top bar; fixtures wrap that opening and the lookups. A MessageBoxes object is
 * created before the click that raises a box, so that the box is recorded and answered by its
 * timer.
 */
#include "DesktopWithSim.h"
#include "base/ProfileFile.h"
#include "ui/AboutDialog.h"
#include "ui/MainWindow.h"
#include "ui/SettingsDialog.h"
#include "ui/SystemTray.h"
#include "ui/UserEditDialog.h"
#include "ui/UsersDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

namespace sentrovel {
namespace {

using test::component;
using test::DesktopWithSim;
using test::MessageBoxes;
using test::spinUntil;

// The Base colour of a control whose value differs from the engine's, and that of an unchanged
// control; tests compare control palettes with these.
const QColor changedYellow(0xFF, 0xFF, 0x80);
const QColor white(0xFF, 0xFF, 0xFF);

// Escape typed in a window, into its control that has the keyboard.
void pressEscape(QWidget& window) {
    // Sends the key to the focused child when there is one, where a real keystroke would go, and
    // otherwise to the window itself.
    QTest::keyClick(window.focusWidget() ? window.focusWidget() : &window, Qt::Key_Escape);
}

QToolButton* topBarButton(DesktopWindows& windows, const char* name) {
    return component<QToolButton>(windows.mainWindow(), name);
}

TEST(EscapeKey, ClosesTheOpenDialogAndNeverTheMainWindow) {
    DesktopWithSim desktop;
    DesktopWindows& windows = desktop.start();
    // Showing the main window first means the last check proves Escape left it open, not that it
    // was never shown.
    windows.mainWindow().showInFront();

    topBarButton(windows, "PngSpeedButtonAbout")->click();
    ASSERT_TRUE(windows.info().isVisible());
    pressEscape(windows.info());
    EXPECT_FALSE(windows.info().isVisible());

    pressEscape(windows.mainWindow());
    EXPECT_TRUE(windows.mainWindow().isVisible()) << "no dialog open: Escape does nothing";
}

TEST(EscapeKey, ClosesTheSettingsDialogWithItsUnappliedEditsKeptAndMarked) {
    DesktopWithSim desktop;
    DesktopWindows& windows = desktop.start();
    topBarButton(windows, "PngSpeedButtonSettings")->click();
    SettingsDialog& settings = windows.settings();
    auto* period = component<QLineEdit>(settings, "EditIPRetryPeriod");
    period->setFocus();
    period->selectAll();
    // Select-all followed by key clicks replaces the old text, so the field reads exactly 40.
    QTest::keyClicks(period, QStringLiteral("40"));

    // Escape hides the dialog without applying anything: the same field pointer is checked after
    // reopening, still holding 40 and still marked.
    pressEscape(settings);
    EXPECT_FALSE(settings.isVisible());
    topBarButton(windows, "PngSpeedButtonSettings")->click();
    EXPECT_EQ(period->text(), QStringLiteral("40"));
    EXPECT_EQ(period->palette().color(QPalette::Base), changedYellow);
    EXPECT_TRUE(component<QToolButton>(settings, "PngSpeedButtonApply1")->isEnabled());
    // 15000 is the stored value behind the 15 seconds the field shows (the Undo test reads 15
    // back).
    EXPECT_EQ(desktop.engine().settings().ipCheck.retryPeriod, 15000) << "nothing applied";
}

TEST(EscapeKey, WithTheEditDialogOpenClosesOnlyTheEditDialog) {
    DesktopWithSim desktop;
    DesktopWindows& windows = desktop.start();
    topBarButton(windows, "PngSpeedButtonUsers")->click();
    // Index 1 is the local accounts tab, as in StaleSelectionCase::tab.
    component<QTabWidget>(windows.users(), "PageControlUsers")->setCurrentIndex(1);
    component<QToolButton>(windows.users(), "PngSpeedButtonEditUser")->click();
    // ASSERT stops the test when Edit opened no dialog, since the Escape steps below rely on it.
    ASSERT_TRUE(windows.userEdit().isVisible());

    pressEscape(windows.userEdit());
    EXPECT_FALSE(windows.userEdit().isVisible());
    EXPECT_TRUE(windows.users().isVisible());
    // With the edit dialog gone, Escape reaches the users dialog and acts as its Cancel.
    pressEscape(windows.users());
    EXPECT_FALSE(windows.users().isVisible()) << "then the users dialog's Cancel";
}

class SettingsDialogTest : public testing::Test {
protected:
    // Each test begins with the settings dialog open; `dialog` and `windows` point into objects
    // owned by `desktop`, which lives as long as the fixture.
    void SetUp() override {
        windows = &desktop.start();
        topBarButton(*windows, "PngSpeedButtonSettings")->click();
        dialog = &windows->settings();
    }
    template <typename Widget> Widget* control(const char* name) { return component<Widget>(*dialog, name); }
    // Focus, select-all, then real key clicks, so the dialog's edit handlers run as they would for
    // a user; an empty text becomes one Delete press that clears the selected text, because typing
    // an empty string would change nothing.
    void type(const char* field, const QString& text) {
        auto* edit = control<QLineEdit>(field);
        edit->setFocus();
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, text);
    }
    // Tabs are numbered from 1 as in the button names; each tab's Apply and Undo must be enabled
    // together, checked here on the side, and Apply's state is returned.
    bool tabEnabled(int tab) {
        const std::string number = std::to_string(tab);
        const bool apply = control<QToolButton>(("PngSpeedButtonApply" + number).c_str())->isEnabled();
        EXPECT_EQ(control<QToolButton>(("PngSpeedButtonUndo" + number).c_str())->isEnabled(), apply);
        return apply;
    }
    // The palette's Base colour is what marks a changed control.
    QColor background(const char* name) { return control<QWidget>(name)->palette().color(QPalette::Base); }

    DesktopWithSim desktop;
    DesktopWindows* windows = nullptr;
    SettingsDialog* dialog = nullptr;
};

TEST_F(SettingsDialogTest, AChangeMarksItsControlAndEnablesOnlyItsTabsButtons) {
    EXPECT_FALSE(tabEnabled(1));
    EXPECT_FALSE(tabEnabled(2));
    EXPECT_EQ(background("EditIPCheckoutPeriod"), white);
    // The letter is expected to be refused by the field, so typing 1a0 leaves 10.
    type("EditIPCheckoutPeriod", QStringLiteral("1a0"));
    EXPECT_EQ(control<QLineEdit>("EditIPCheckoutPeriod")->text(), QStringLiteral("10")) << "digits only";
    EXPECT_EQ(background("EditIPCheckoutPeriod"), changedYellow);
    // Only the edited control turns yellow; a neighbour on the same tab stays white.
    EXPECT_EQ(background("EditIPRetryPeriod"), white);
    EXPECT_TRUE(tabEnabled(1));
    EXPECT_FALSE(tabEnabled(2));

    // Picks whichever authentication option is not the current one, so the click is a real change
    // whatever the starting mode; mode 0 goes with the single option.
    const char* other = desktop.engine().authMode() == 0 ? "RadioButtonAuthDouble" : "RadioButtonAuthSingle";
    control<QRadioButton>(other)->click();
    EXPECT_EQ(background(other), changedYellow);
    EXPECT_TRUE(tabEnabled(2));
}

TEST_F(SettingsDialogTest, ClickingTheOptionAlreadyChosenChangesNothing) {
    auto* chosen = control<QRadioButton>(desktop.engine().authMode() == 0 ? "RadioButtonAuthSingle"
                                                                          : "RadioButtonAuthDouble");
    // A real mouse click on the option already checked keeps it checked and must not count as an
    // edit.
    QTest::mouseClick(chosen, Qt::LeftButton);
    EXPECT_TRUE(chosen->isChecked());
    // The button's own object name is passed back to background, which looks the control up by
    // that name.
    EXPECT_EQ(background(chosen->objectName().toLatin1().constData()), white);
    EXPECT_FALSE(tabEnabled(2));
}

// A checkout period of 10 is below its minimum, so Apply raises it to 120 in the field and stores
// 120000 in Engine.ini; a retry period of 16 stays as it is and is stored as 16000.
TEST_F(SettingsDialogTest, ApplyTakesThePeriodsRaisedToTheirMinimumsAndLooksUnchangedAgain) {
    type("EditIPCheckoutPeriod", QStringLiteral("10"));
    type("EditIPRetryPeriod", QStringLiteral("16"));
    control<QToolButton>("PngSpeedButtonApply1")->click();
    EXPECT_EQ(control<QLineEdit>("EditIPCheckoutPeriod")->text(), QStringLiteral("120"));
    EXPECT_EQ(control<QLineEdit>("EditIPRetryPeriod")->text(), QStringLiteral("16"));
    EXPECT_EQ(background("EditIPCheckoutPeriod"), white);
    EXPECT_FALSE(tabEnabled(1));
    // engineIniText reads the file the engine saved, so these checks see what Apply wrote.
    const std::string ini = desktop.environment().engineIniText();
    EXPECT_NE(ini.find("IPCheckPeriod=120000"), std::string::npos) << ini;
    EXPECT_NE(ini.find("IPCheckRetryPeriod=16000"), std::string::npos) << ini;
}

TEST_F(SettingsDialogTest, AFieldInErrorIsShownAndNothingChanges) {
    const std::string before = desktop.environment().engineIniText();
    // One valid edit and one emptied field: Apply must reject the whole tab rather than save only
    // the valid part.
    type("EditIPRetryPeriod", QStringLiteral("99"));
    type("EditIPUpdatePeriod", QString());
    MessageBoxes boxes;
    control<QToolButton>("PngSpeedButtonApply1")->click();
    // Exactly one message, and it names the faulty field by its label.
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(boxes.texts[0].contains(QStringLiteral("Update period"))) << boxes.texts[0].toStdString();
    // Engine.ini is unchanged byte for byte, and the engine still holds the old 15000.
    EXPECT_EQ(desktop.environment().engineIniText(), before);
    EXPECT_EQ(desktop.engine().settings().ipCheck.retryPeriod, 15000);
    EXPECT_TRUE(tabEnabled(1)) << "the edits stay, marked";
    EXPECT_EQ(background("EditIPRetryPeriod"), changedYellow);
}

TEST_F(SettingsDialogTest, UndoShowsTheEnginesValuesAndTheOptionsTabAppliesTheMode) {
    type("EditIPRetryPeriod", QStringLiteral("99"));
    // After Undo the checkbox is expected to be unchecked again, so this click checks it.
    control<QCheckBox>("CheckBoxCheckoutIP")->click();
    control<QToolButton>("PngSpeedButtonUndo1")->click();
    EXPECT_EQ(control<QLineEdit>("EditIPRetryPeriod")->text(), QStringLiteral("15"));
    EXPECT_FALSE(control<QCheckBox>("CheckBoxCheckoutIP")->isChecked());
    EXPECT_EQ(background("EditIPRetryPeriod"), white);
    EXPECT_FALSE(tabEnabled(1));

    // `single` keeps the mode from before the switch; after Apply, the engine and the file should
    // hold the other mode, 1 when it was 0 and 0 otherwise.
    const bool single = desktop.engine().authMode() == 0;
    control<QRadioButton>(single ? "RadioButtonAuthDouble" : "RadioButtonAuthSingle")->click();
    control<QToolButton>("PngSpeedButtonApply2")->click();
    EXPECT_EQ(desktop.engine().authMode(), single ? 1 : 0);
    EXPECT_NE(desktop.environment().engineIniText().find(single ? "AuthMode=1" : "AuthMode=0"),
              std::string::npos);
    EXPECT_FALSE(tabEnabled(2));
}

// The Options tab's video switch over an Engine.ini that stores [HTTP] VideoRelay as `stored`.
class VideoRelaySwitchTest : public testing::TestWithParam<bool> {
protected:
    // iniBefore is taken after start-up and after the dialog has opened, so only later writes can
    // make the Undo and Close comparison fail.
    void SetUp() override {
        windows = &desktop.start();
        topBarButton(*windows, "PngSpeedButtonSettings")->click();
        box = component<QCheckBox>(windows->settings(), "CheckBoxVideoRelay");
        iniBefore = desktop.environment().engineIniText();
    }
    bool stored() const { return GetParam(); }
    // Reads the value back from disk with -1 as the default for a missing key, so an absent key
    // never passes as 0 or 1.
    long iniValue() {
        return ProfileFile(desktop.environment().data() / "Engine.ini").readInteger("HTTP", "VideoRelay", -1);
    }
    bool engineValue() { return desktop.engine().settings().videoRelay; }
    // workerSnapshot is what page requests read, separate from settings(); both must follow Apply.
    bool pagesValue() { return desktop.engine().workerSnapshot()->videoRelay; }
    QToolButton* button(const char* name) { return component<QToolButton>(windows->settings(), name); }

    // gtest sets the parameter before it builds the fixture, so GetParam works in this
    // initializer; the parameter becomes the VideoRelay line in the [HTTP] section.
    DesktopWithSim desktop{"IPCheckActive=0\n", std::string("[HTTP]\nHTTPServerActive=0\nVideoRelay=") +
                                                    (GetParam() ? "1" : "0") + "\n"};
    DesktopWindows* windows = nullptr;
    QCheckBox* box = nullptr;
    std::string iniBefore;
};

TEST_P(VideoRelaySwitchTest, ShowsTheStoredValueAndApplyWritesTheNewOne) {
    EXPECT_EQ(box->isChecked(), stored());
    EXPECT_FALSE(button("PngSpeedButtonApply2")->isEnabled());

    box->click();
    EXPECT_EQ(box->palette().color(QPalette::Base), changedYellow);
    // A click only marks the box; the engine keeps the stored value until Apply.
    EXPECT_EQ(engineValue(), stored()) << "nothing changes before Apply";
    button("PngSpeedButtonApply2")->click();

    // Apply writes the flipped value: 0 when it was stored on, 1 when it was stored off.
    EXPECT_EQ(iniValue(), stored() ? 0 : 1) << desktop.environment().engineIniText();
    EXPECT_EQ(engineValue(), !stored());
    EXPECT_EQ(pagesValue(), !stored()) << "the next page request reads the new choice";
    EXPECT_EQ(box->isChecked(), !stored());
    EXPECT_EQ(box->palette().color(QPalette::Base), white);
    EXPECT_FALSE(button("PngSpeedButtonApply2")->isEnabled());
}

// A change undone, and then a second change dropped by Close: neither path may touch the file, the
// engine or the pages' snapshot.
TEST_P(VideoRelaySwitchTest, UndoAndCloseWriteNothing) {
    box->click();
    button("PngSpeedButtonUndo2")->click();
    EXPECT_EQ(box->isChecked(), stored()) << "Undo shows the stored value again";
    EXPECT_EQ(box->palette().color(QPalette::Base), white);

    box->click();
    // Close with an unapplied change hides the dialog without applying it.
    button("PngSpeedButtonConfigClose")->click();
    EXPECT_FALSE(windows->settings().isVisible());

    EXPECT_EQ(desktop.environment().engineIniText(), iniBefore);
    EXPECT_EQ(engineValue(), stored());
    EXPECT_EQ(pagesValue(), stored());
}

// The instances are named StoredOn and StoredOff after the parameter.
INSTANTIATE_TEST_SUITE_P(SettingsDialog, VideoRelaySwitchTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "StoredOn" : "StoredOff");
                         });

// Lists every .lng file in the source translations folder, sorted so that the test instances and
// their names come in a stable order.
std::vector<std::filesystem::path> shippedLanguageFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& file :
         std::filesystem::directory_iterator(std::filesystem::path(SENTROVEL_SOURCE_DIR) / "translations"))
        if (file.path().extension() == ".lng")
            files.push_back(file.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Each shipped language file alone beside the program: the switch's label in its words, and back in
// English at the switch back.
class VideoRelayLabelTest : public testing::TestWithParam<std::filesystem::path> {};

TEST_P(VideoRelayLabelTest, IsTranslated) {
    DesktopWithSim desktop;
    // Only this one file is copied into the program's folder, so exactly one translation is found
    // besides built-in English.
    std::filesystem::copy_file(GetParam(), desktop.environment().appFolder() / GetParam().filename());
    DesktopWindows& windows = desktop.start();
    ASSERT_EQ(desktop.app().commands().languageNames().size(), 2u) << "English and the file's language";
    auto* box = component<QCheckBox>(windows.settings(), "CheckBoxVideoRelay");
    const QString english = box->text();
    ASSERT_EQ(english, QStringLiteral("Send the video through this web server (also over HTTP)"));

    // The test expects selectLanguage to return false when the switch works; index 1 is the copied
    // file's language and index 0 is English.
    ASSERT_FALSE(desktop.app().commands().selectLanguage(1));
    const QString translated = box->text();
    EXPECT_FALSE(translated.trimmed().isEmpty());
    EXPECT_NE(translated, english);
    // A replacement character would mean the file's bytes were decoded with the wrong encoding.
    EXPECT_FALSE(translated.contains(QChar::ReplacementCharacter)) << translated.toStdString();
    ASSERT_FALSE(desktop.app().commands().selectLanguage(0));
    EXPECT_EQ(box->text(), english);
}

INSTANTIATE_TEST_SUITE_P(SettingsDialog, VideoRelayLabelTest, testing::ValuesIn(shippedLanguageFiles()),
                         [](const testing::TestParamInfo<std::filesystem::path>& info) {
                             // The file's stem names each instance.
                             return info.param.stem().string();
                         });

class UsersDialogTest : public testing::Test {
protected:
    // `windows` and `dialog` stay null until open runs, so every test calls it once before using
    // any other helper.
    void open(const std::vector<sim::SimAccount>& serverAccounts) {
        desktop.environment().serverAccounts(serverAccounts);
        windows = &desktop.start();
        topBarButton(*windows, "PngSpeedButtonUsers")->click();
        dialog = &windows->users();
    }
    QToolButton* button(const char* name) { return component<QToolButton>(*dialog, name); }
    void fields(const QString& user, const QString& password) {
        component<QLineEdit>(*dialog, "EditUser")->setText(user);
        component<QLineEdit>(*dialog, "EditPass")->setText(password);
    }
    // Column 0 of each row holds the account name; an empty table gives an empty list.
    QStringList names(const char* list) {
        QStringList shown;
        auto* table = component<QTableWidget>(*dialog, list);
        for (int row = 0; row < table->rowCount(); ++row)
            shown << table->item(row, 0)->text();
        return shown;
    }

    // IPServerTimeout=2 keeps a hung server command from waiting long; the Hang test below relies
    // on the command failing.
    DesktopWithSim desktop{"IPCheckActive=0\nIPServerTimeout=2\n"};
    DesktopWindows* windows = nullptr;
    UsersDialog* dialog = nullptr;
};

// Nine accounts to start: a name already in use is refused, the tenth is accepted, and the
// eleventh reaches the limit of ten.
TEST_F(UsersDialogTest, AddOnTheServerTabWarnsAtTheLimitAndForANameInUse) {
    std::vector<sim::SimAccount> accounts;
    for (int i = 0; i < 9; ++i)
        accounts.push_back({"user" + std::to_string(i), "pw"});
    open(accounts);
    EXPECT_EQ(names("ValueListEditorUsersServer").size(), 9);

    MessageBoxes boxes;
    fields(QStringLiteral("user3"), QStringLiteral("pw"));
    button("PngSpeedButtonAddUser")->click();
    ASSERT_EQ(boxes.texts,
              std::vector<QString>{QStringLiteral("User name already in use. Please choose another name.")});
    fields(QStringLiteral("ten"), QStringLiteral("pw"));
    button("PngSpeedButtonAddUser")->click();
    EXPECT_EQ(names("ValueListEditorUsersServer").size(), 10);
    fields(QStringLiteral("eleven"), QStringLiteral("pw"));
    button("PngSpeedButtonAddUser")->click();
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_EQ(boxes.texts[1], QStringLiteral("The maximum number of user has been reached"));
    // The journal holds a testuser command for user3 and for ten but none for eleven, so the limit
    // is checked before the server is asked; nothing is added on the server before Apply.
    EXPECT_EQ(desktop.environment().journal(),
              (std::vector<std::string>{"testuser name=user3", "testuser name=ten"}));
}

TEST_F(UsersDialogTest, TheEditDialogKeepsAServerAccountsNameAndAcceptSendsTheNewPassword) {
    open({{"bob", "b1"}});
    auto* list = component<QTableWidget>(*dialog, "ValueListEditorUsersServer");
    // Press and release select the row at its centre first, so that the double-click then opens
    // that account.
    const QPoint firstRow = list->visualItemRect(list->item(0, 0)).center();
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, firstRow);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, firstRow);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, firstRow);
    UserEditDialog& edit = windows->userEdit();
    ASSERT_TRUE(edit.isVisible());
    // A server account's name cannot be changed in the edit dialog.
    EXPECT_TRUE(component<QLineEdit>(edit, "EditUser")->isReadOnly());
    EXPECT_EQ(edit.focusWidget(), component<QLineEdit>(edit, "EditPass")) << "the password comes first";
    component<QLineEdit>(edit, "EditPass")->setText(QStringLiteral("b2"));
    component<QToolButton>(edit, "PngSpeedButtonApply")->click();
    EXPECT_FALSE(edit.isVisible());

    // The users dialog's Apply sends the change: the journal records a single edituser command
    // with the new password.
    button("PngSpeedButtonApply")->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(desktop.environment().journal(), std::vector<std::string>{"edituser name=bob pass=b2"});
}

TEST_F(UsersDialogTest, ALocalAccountIsRenamedAddedAndAcceptedIntoEngineIni) {
    open({});
    component<QTabWidget>(*dialog, "PageControlUsers")->setCurrentIndex(1);
    fields(QStringLiteral("ann"), QStringLiteral("a1"));
    button("PngSpeedButtonAddUser")->click();
    // A fresh data folder holds one local account, viewer with password pw, listed before the new
    // ann.
    EXPECT_EQ(names("ValueListEditorUsersLocal"), (QStringList{"viewer", "ann"}));

    component<QTableWidget>(*dialog, "ValueListEditorUsersLocal")->setCurrentCell(0, 0);
    button("PngSpeedButtonEditUser")->click();
    auto* name = component<QLineEdit>(windows->userEdit(), "EditUser");
    EXPECT_FALSE(name->isReadOnly());
    name->setText(QStringLiteral("watcher"));
    component<QToolButton>(windows->userEdit(), "PngSpeedButtonApply")->click();

    button("PngSpeedButtonApply")->click();
    EXPECT_FALSE(dialog->isVisible());
    // Accepting also clears the name box for the next opening.
    EXPECT_TRUE(component<QLineEdit>(*dialog, "EditUser")->text().isEmpty());
    const std::string ini = desktop.environment().engineIniText();
    // The renamed account keeps its password pw, and the old name is gone from the file.
    EXPECT_NE(ini.find("watcher=pw"), std::string::npos) << ini;
    EXPECT_NE(ini.find("ann=a1"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("viewer=pw"), std::string::npos) << ini;
    // Local changes send no command to the server.
    EXPECT_TRUE(desktop.environment().journal().empty());
}

// Deleting eve and then cancelling: after reopening, both accounts are listed again and the
// journal stays empty, so a deletion is sent only on Apply.
TEST_F(UsersDialogTest, CancelBringsADeletedServerAccountBackWithoutACommand) {
    open({{"bob", "b1"}, {"eve", "e1"}});
    component<QTableWidget>(*dialog, "ValueListEditorUsersServer")->setCurrentCell(1, 0);
    button("PngSpeedButtonDeleteUser")->click();
    EXPECT_EQ(names("ValueListEditorUsersServer"), QStringList{"bob"});
    button("PngSpeedButtonCancel")->click();
    EXPECT_FALSE(dialog->isVisible());
    topBarButton(*windows, "PngSpeedButtonUsers")->click();
    EXPECT_EQ(names("ValueListEditorUsersServer"), (QStringList{"bob", "eve"}));
    EXPECT_TRUE(desktop.environment().journal().empty());
}

// The Hang fault makes the testuser command that Add starts keep waiting; the timer body below
// runs inside that wait and checks every button while the command is busy.
TEST_F(UsersDialogTest, EveryButtonIsInertWhileAServerCommandWaits) {
    open({});
    desktop.environment().sim().setFault("testuser", sim::SimFault::Hang);
    bool checkedWhileWaiting = false;
    // A zero timer fires at the first pass of the event loop, which here happens inside the nested
    // wait of the Add click below.
    QTimer::singleShot(0, [&] {
        // Inside the wait of the Test command the Add below started.
        ASSERT_TRUE(spinUntil([&] { return desktop.app().users().busy(); }));
        for (const char* name :
             {"PngSpeedButtonEditUser", "PngSpeedButtonDeleteUser", "PngSpeedButtonAddUser",
              "PngSpeedButtonLoadServerUsers", "PngSpeedButtonApply", "PngSpeedButtonCancel"})
            EXPECT_FALSE(button(name)->isEnabled()) << name;
        // Cancel and Escape are both tried while the command is busy, and the dialog must stay
        // open.
        button("PngSpeedButtonCancel")->click();
        pressEscape(*dialog);
        EXPECT_TRUE(dialog->isVisible());
        checkedWhileWaiting = true;
    });
    MessageBoxes boxes;
    fields(QStringLiteral("zoe"), QStringLiteral("z1"));
    button("PngSpeedButtonAddUser")->click(); // returns once the command has failed
    EXPECT_TRUE(checkedWhileWaiting);
    EXPECT_EQ(boxes.texts.size(), 1u) << "the failed Test: the name counts as in use";
    // Once the command has failed, the buttons work again.
    EXPECT_TRUE(button("PngSpeedButtonCancel")->isEnabled());
    EXPECT_TRUE(dialog->isVisible());
}

// Every way a list gets shorter than its stored selection, on each tab: afterwards the highlighted
// row is the one the buttons act on, and a click on it (which changes no current cell) selects it.
enum class Shrink { Cancel, Reload, FailedAccept, Delete };

// One case per kind of shrink and per tab; `name` becomes both the gtest instance name and what
// PrintTo prints.
struct StaleSelectionCase {
    const char* name;
    Shrink shrink;
    int tab; // 0 server accounts, 1 local accounts
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const StaleSelectionCase& row, std::ostream* out) {
    *out << row.name;
}

class StaleSelectionTest : public UsersDialogTest, public testing::WithParamInterface<StaleSelectionCase> {
protected:
    static const char* listOn(int tab) {
        return tab == 0 ? "ValueListEditorUsersServer" : "ValueListEditorUsersLocal";
    }
    QTableWidget* table(int tab) { return component<QTableWidget>(*dialog, listOn(tab)); }
    void showTab(int tab) { component<QTabWidget>(*dialog, "PageControlUsers")->setCurrentIndex(tab); }
    // A real click at the row's centre in the viewport, as a user would select it.
    void clickRow(int tab, int row) {
        QTableWidget* list = table(tab);
        const QPoint centre = list->visualItemRect(list->item(row, 0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
    }
    // Two more accounts on the tab and its last row selected.
    void growAndSelectLast(int tab, const QString& first, const QString& second) {
        showTab(tab);
        for (const QString& name : {first, second}) {
            fields(name, QStringLiteral("pw"));
            button("PngSpeedButtonAddUser")->click();
        }
        // rowCount() - 1 is the row just added, so the selection lies at the end, past the last
        // row of any shorter list that follows.
        clickRow(tab, table(tab)->rowCount() - 1);
    }
    // An ASSERT in a void helper ends only the helper; the dialog must already be closed before
    // the Users button opens it again.
    void reopen() {
        ASSERT_FALSE(dialog->isVisible());
        topBarButton(*windows, "PngSpeedButtonUsers")->click();
    }
    // Reads the list back from where it is kept: the [Accounts] section of Engine.ini for the
    // local tab, and the simulator's store for installation INST-1 for the server tab.
    QStringList namesKept(int tab) {
        if (tab == 1) {
            QStringList kept;
            for (const ProfileEntry& entry :
                 ProfileFile(desktop.environment().data() / "Engine.ini").readSection("Accounts"))
                kept << QString::fromStdString(entry.name);
            return kept;
        }
        QStringList kept;
        const auto installation = desktop.environment().sim().store().find("INST-1");
        for (const auto& account : installation->accounts)
            kept << QString::fromStdString(account.name);
        return kept;
    }
};

TEST_P(StaleSelectionTest, TheHighlightedRowIsTheOneDeleted) {
    const StaleSelectionCase& c = GetParam();
    // The server tab becomes ann, bob, carl, dora with dora selected (row 3); the local tab
    // becomes viewer, eve, finn with finn selected (row 2).
    open({{"ann", "a1"}, {"bob", "b1"}});
    growAndSelectLast(0, QStringLiteral("carl"), QStringLiteral("dora"));
    growAndSelectLast(1, QStringLiteral("eve"), QStringLiteral("finn"));
    showTab(c.tab);

    MessageBoxes boxes;
    // Each branch is one way the list can lose rows after its last row was selected.
    switch (c.shrink) {
    case Shrink::Cancel:
        button("PngSpeedButtonCancel")->click();
        reopen();
        break;
    case Shrink::Reload:
        button("PngSpeedButtonLoadServerUsers")->click();
        break;
    case Shrink::FailedAccept:
        // The refusal is switched off right after Apply, so the commands later in the test
        // succeed.
        desktop.environment().sim().setFault("adduser", sim::SimFault::Refuse);
        button("PngSpeedButtonApply")->click();
        desktop.environment().sim().setFault("adduser", sim::SimFault::None);
        // Two warnings, one for each of the two added server accounts that were refused.
        EXPECT_EQ(boxes.texts.size(), 2u) << "one warning per refused account";
        reopen();
        break;
    case Shrink::Delete:
        button("PngSpeedButtonDeleteUser")->click();
        break;
    }
    showTab(c.tab);

    QTableWidget* list = table(c.tab);
    // currentRow is the row the buttons act on; it must be a valid row and must also be shown as
    // selected.
    const int highlighted = list->currentRow();
    ASSERT_GE(highlighted, 0) << "a row is highlighted";
    ASSERT_LT(highlighted, list->rowCount());
    EXPECT_TRUE(list->selectionModel()->isRowSelected(highlighted, {}));
    // `expected` is the list without the highlighted name, to compare with after the deletion.
    QStringList expected = names(listOn(c.tab));
    const QString chosen = expected.takeAt(highlighted);
    clickRow(c.tab, highlighted);
    button("PngSpeedButtonDeleteUser")->click();
    EXPECT_EQ(names(listOn(c.tab)), expected) << chosen.toStdString() << " is the row deleted";
    // Apply stores the shortened list, and namesKept then reads it back from Engine.ini or from
    // the simulator.
    button("PngSpeedButtonApply")->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(namesKept(c.tab), expected) << "and it is gone where the list is kept";
}

INSTANTIATE_TEST_SUITE_P(UsersDialog, StaleSelectionTest,
                         testing::Values(StaleSelectionCase{"CancelServer", Shrink::Cancel, 0},
                                         StaleSelectionCase{"CancelLocal", Shrink::Cancel, 1},
                                         StaleSelectionCase{"ReloadServer", Shrink::Reload, 0},
                                         StaleSelectionCase{"ReloadLocal", Shrink::Reload, 1},
                                         StaleSelectionCase{"FailedAcceptServer", Shrink::FailedAccept, 0},
                                         StaleSelectionCase{"FailedAcceptLocal", Shrink::FailedAccept, 1},
                                         StaleSelectionCase{"DeleteServer", Shrink::Delete, 0},
                                         StaleSelectionCase{"DeleteLocal", Shrink::Delete, 1}),
                         [](const testing::TestParamInfo<StaleSelectionCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Languages, EveryWindowIsLabelledByTheStartUpChoiceAndRelabelledAtEverySwitch) {
    // Language=1031 in [General], with the German file copied beside the program, starts every
    // window in that file's language, as the German texts expected below show.
    DesktopWithSim desktop("IPCheckActive=0\n", "[HTTP]\nHTTPServerActive=0\n[General]\nLanguage=1031\n");
    std::filesystem::copy_file(std::filesystem::path(SENTROVEL_SOURCE_DIR) / "translations/German.lng",
                               desktop.environment().appFolder() / "German.lng");
    DesktopWindows& windows = desktop.start();
    auto* tabs = component<QTabWidget>(windows.mainWindow(), "PageControlMain");
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Sitzungen"));
    EXPECT_EQ(windows.settings().windowTitle(), QStringLiteral(" Einstellungen  ::  Sentrovel -  Morvena"));
    EXPECT_EQ(windows.mainWindow().windowTitle(), QStringLiteral(" Morvena - Sentrovel  ::  1.0.43"));
    EXPECT_EQ(component<QWidget>(windows.mainWindow(), "LabelIPStatus")->property("text").toString(),
              QStringLiteral("UNBEKANNT"))
        << "checking is off: no check is coming";
    EXPECT_EQ(component<QCheckBox>(windows.mainWindow(), "CheckBoxAdminMode")->text(),
              QStringLiteral("Administrator view"))
        << "never translated";
    EXPECT_EQ(windows.tray().closeAction().text(), QStringLiteral("Beenden"));

    topBarButton(windows, "PngSpeedButtonSettings")->click();
    auto* language = component<QComboBox>(windows.settings(), "ComboBoxLanguage");
    ASSERT_EQ(language->currentIndex(), 1);
    // setText emits no textEdited, so the signal is emitted by hand as typing would; the last
    // check shows that this edit survives the language switch.
    component<QLineEdit>(windows.settings(), "EditIPRetryPeriod")->setText(QStringLiteral("30"));
    Q_EMIT component<QLineEdit>(windows.settings(), "EditIPRetryPeriod")->textEdited(QStringLiteral("30"));
    // setCurrentIndex does not emit activated, which is the signal of a user's choice, so it is
    // emitted here too.
    language->setCurrentIndex(0);
    Q_EMIT language->activated(0);
    // After the switch, every window's title and the main window's labels are back in English.
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Sessions"));
    EXPECT_EQ(windows.settings().windowTitle(), QStringLiteral(" Settings  ::  Sentrovel -  Morvena"));
    EXPECT_EQ(windows.users().windowTitle(), QStringLiteral(" Users accounts  ::  Sentrovel -  Morvena"));
    EXPECT_EQ(windows.userEdit().windowTitle(), QStringLiteral(" Edit user  ::  Sentrovel"));
    EXPECT_EQ(windows.info().windowTitle(), QStringLiteral(" Information  ::  Sentrovel -  Morvena"));
    EXPECT_EQ(component<QWidget>(windows.mainWindow(), "LabelIPStatus")->property("text").toString(),
              QStringLiteral("UNKNOWN"));
    EXPECT_TRUE(component<QToolButton>(windows.settings(), "PngSpeedButtonApply1")->isEnabled())
        << "a switch leaves the tabs' changes as they were";
}

TEST(Languages, MessagesTheirButtonsAndTheTimesShownFollowTheInterfaceLanguage) {
    DesktopWithSim desktop("IPCheckActive=0\n", "[HTTP]\nHTTPServerActive=0\n[General]\nLanguage=3082\n");
    std::filesystem::copy_file(std::filesystem::path(SENTROVEL_SOURCE_DIR) / "translations/Spanish.lng",
                               desktop.environment().appFolder() / "Spanish.lng");
    DesktopWindows& windows = desktop.start();
    MessageBoxes boxes;

    topBarButton(windows, "PngSpeedButtonSettings")->click();
    auto* period = component<QLineEdit>(windows.settings(), "EditIPUpdatePeriod");
    period->setFocus();
    period->selectAll();
    // Emptying the update period and applying raises the first box, the error that names this
    // field.
    QTest::keyClick(period, Qt::Key_Delete);
    component<QToolButton>(windows.settings(), "PngSpeedButtonApply1")->click();
    // The label's Spanish text is kept for comparison with the message, and it must differ from
    // the English label.
    const QString label = component<QLabel>(windows.settings(), "LabelUpdatePeriod")->text();
    EXPECT_NE(label, QStringLiteral("Update period"));
    windows.settings().close();

    topBarButton(windows, "PngSpeedButtonUsers")->click();
    component<QTabWidget>(windows.users(), "PageControlUsers")->setCurrentIndex(1);
    // A name containing "=" cannot be saved in Engine.ini, so this Apply raises the second box.
    component<QLineEdit>(windows.users(), "EditUser")->setText(QStringLiteral("x=y"));
    component<QLineEdit>(windows.users(), "EditPass")->setText(QStringLiteral("p"));
    component<QToolButton>(windows.users(), "PngSpeedButtonAddUser")->click();
    component<QToolButton>(windows.users(), "PngSpeedButtonApply")->click();

    // Engine.ini turned into a link to itself: the accounts cannot be written.
    auto* local = component<QTableWidget>(windows.users(), "ValueListEditorUsersLocal");
    local->setCurrentCell(local->rowCount() - 1, 0);
    component<QToolButton>(windows.users(), "PngSpeedButtonDeleteUser")->click();
    const std::filesystem::path engineIni = desktop.environment().data() / "Engine.ini";
    // Replacing Engine.ini with a link to itself makes every open of it fail, so the next Apply
    // cannot save the local accounts (third box), and the settings Apply after it cannot write the
    // file (fourth box).
    std::filesystem::remove(engineIni);
    std::filesystem::create_symlink(engineIni, engineIni);
    component<QToolButton>(windows.users(), "PngSpeedButtonApply")->click();
    // A settings command whose save Engine.ini refuses.
    topBarButton(windows, "PngSpeedButtonSettings")->click();
    component<QRadioButton>(windows.settings(), "RadioButtonAuthDouble")->click();
    component<QToolButton>(windows.settings(), "PngSpeedButtonApply2")->click();

    // The four boxes, in the order they were raised.
    ASSERT_EQ(boxes.texts.size(), 4u);
    EXPECT_EQ(boxes.texts[0],
              label + QStringLiteral(": escriba un número entero de segundos entre 0 y 2147483."))
        << "the field named as its label shows it";
    EXPECT_TRUE(boxes.texts[1].startsWith(QStringLiteral("Engine.ini no puede guardar la cuenta \"x=y\".")))
        << boxes.texts[1].toStdString();
    EXPECT_TRUE(boxes.texts[2].startsWith(
        QStringLiteral("No se pudieron guardar las cuentas locales en Engine.ini: ")))
        << boxes.texts[2].toStdString();
    EXPECT_EQ(boxes.texts[3],
              QStringLiteral("No se puede escribir en ") + QString::fromStdString(engineIni.string()));
    // The only button of every box reads Aceptar, so button words follow the interface language
    // too.
    EXPECT_EQ(boxes.buttons, std::vector<QString>(4, QStringLiteral("Aceptar")));

    // 13 December 2026, 10:00 local time: the day before the month in Spanish, no English month name.
    std::tm fields{};
    fields.tm_year = 2026 - 1900;
    fields.tm_mon = 11;
    fields.tm_mday = 13;
    fields.tm_hour = 10;
    // tm_isdst -1 lets mktime work out daylight saving for that local time.
    fields.tm_isdst = -1;
    // Stamping the time of the last check updates the main window's label, formatted for the
    // current language.
    desktop.app().engine().facts().stampIpStatus(
        &IpStatusFacts::lastCheck, std::chrono::system_clock::from_time_t(std::mktime(&fields)));
    auto* lastCheck = component<QLabel>(windows.mainWindow(), "LabelLastIPCheck");
    // 13 cannot be a month, so 13/12/26 shows day-first order, and 12/13/26 month-first order
    // after the switch to English.
    EXPECT_TRUE(lastCheck->text().startsWith(QStringLiteral("13/12/26"))) << lastCheck->text().toStdString();
    ASSERT_FALSE(desktop.app().commands().selectLanguage(0));
    EXPECT_TRUE(lastCheck->text().startsWith(QStringLiteral("12/13/26"))) << lastCheck->text().toStdString();
}

} // namespace
} // namespace sentrovel
