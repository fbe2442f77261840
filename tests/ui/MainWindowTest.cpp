/*
 * Tests drive the main window, the tray icon and the drawn artwork of the desktop program through
 * a DesktopWithSim, which is optionally built from two ini texts and then created or started to
 * yield the windows. Widgets are found by object name with component, then clicked, typed into,
 * sent events or signalled. Each result is checked against widget state, the engine, the log file
 * and the saved ini text. Web-server tests take a free port and make a real HTTP request from a
 * second thread while spinUntil keeps the main event loop turning.
 */
#include "ui/MainWindow.h"

#include "DesktopWithSim.h"
#include "core/AdminPanel.h"
#include "support/FreePort.h"
#include "support/HttpReply.h"
#include "ui/Artwork.h"
#include "ui/MainStatusBar.h"
#include "ui/SystemTray.h"
#include "ui/UsersDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace sentrovel {
namespace {

using test::component;
using test::DesktopWithSim;
using test::hasLine;
using test::spinUntil;

// Builds an ini fragment that turns the web server on at the given port; port 8080 gives
// "[HTTP]\nHTTPServerActive=1\nHTTPServerPort=8080\n".
std::string webServerOn(unsigned short port) {
    return "[HTTP]\nHTTPServerActive=1\nHTTPServerPort=" + std::to_string(port) + "\n";
}

// One request to the engine's web server from another thread while the main loop runs,
// so the server's hand-offs to the main thread are served meanwhile.
int statusOfARequest(unsigned short port) {
    // Stays 0 if no reply status is set; a thrown error becomes -1, so callers asserting a status
    // above 0 fail in both cases.
    int status = 0;
    bool done = false;
    std::thread visitor([&] {
        try {
            status = test::httpGet(port, "/index.html").status;
        } catch (const std::exception&) {
            status = -1;
        }
        done = true;
    });
    // The thread is joined only once it has finished, so join returns at once and never stalls the
    // event loop the request depends on.
    spinUntil([&] { return done; });
    visitor.join();
    return status;
}

// Only an exact match of the access code shows the panel: one character too many or too few keeps
// it hidden, and unchecking the administrator view hides it and empties the field.
TEST(AdministratorPanel, TheCodeShowsThePanelOnlyWhenTypedExactlyAndUncheckingHidesItAgain) {
    DesktopWithSim desktop;
    MainWindow& window = desktop.start().mainWindow();
    window.show();
    // isVisible is true only when the window and all its ancestors are shown, so the window is
    // shown and the third tab made current before the panel's visibility means anything.
    component<QTabWidget>(window, "PageControlMain")->setCurrentIndex(2);
    auto* code = component<QLineEdit>(window, "EditAdminMode");
    auto* panel = component<QWidget>(window, "PanelAdmin");
    const QString accessCode = QString::fromStdString(adminAccessCode());

    // A leading 'x' makes the text one character longer than the code while still ending with it,
    // so a match on the tail alone would wrongly show the panel.
    QTest::keyClicks(code, QStringLiteral("x") + accessCode);
    EXPECT_FALSE(panel->isVisible()) << "one character more";
    // The field echoes one blank per typed character, here the code's length plus the extra 'x'.
    EXPECT_EQ(code->displayText(), QString(accessCode.size() + 1, QLatin1Char(' '))) << "typed as blanks";
    code->clear();
    QTest::keyClicks(code, accessCode.left(accessCode.size() - 1));
    EXPECT_FALSE(panel->isVisible()) << "one character less";
    // Appending the last character completes the exact code, which shows the panel.
    QTest::keyClicks(code, accessCode.right(1));
    EXPECT_TRUE(panel->isVisible()) << "the code itself";

    auto* adminView = component<QCheckBox>(window, "CheckBoxAdminMode");
    // Each click toggles the engine's administrator view; the second click also clears the code
    // field.
    adminView->click();
    EXPECT_TRUE(desktop.engine().adminView());
    adminView->click();
    EXPECT_FALSE(desktop.engine().adminView());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(code->text().isEmpty()) << "the code must be typed again";
}

// Connection tracing, though switched on by its checkbox, only reaches the memo once the
// administrator view is checked as well.
TEST(AdministratorPanel, ShowConnectionsTracesOnlyInTheAdministratorView) {
    const unsigned short port = test::freePort();
    DesktopWithSim desktop("IPCheckActive=0\n", webServerOn(port));
    MainWindow& window = desktop.start().mainWindow();
    QTest::keyClicks(component<QLineEdit>(window, "EditAdminMode"),
                     QString::fromStdString(adminAccessCode()));
    component<QCheckBox>(window, "CheckBoxAdminConnect")->click();

    auto* memo = component<QPlainTextEdit>(window, "MemoLog");
    const auto traced = [memo] {
        return memo->toPlainText().contains(QStringLiteral("HTTP server: connect"));
    };

    // Right after a served request the trace must be absent; the positive case later waits with
    // spinUntil because the line may be logged after the reply.
    ASSERT_GT(statusOfARequest(port), 0);
    EXPECT_FALSE(traced()) << "the administrator view is off";
    component<QCheckBox>(window, "CheckBoxAdminMode")->click();
    ASSERT_GT(statusOfARequest(port), 0);
    EXPECT_TRUE(spinUntil(traced));
}

// A double-click on the memo's viewport empties both the widget and the main window's memo lines,
// while the log file keeps its text and later log lines still reach the memo.
TEST(LogTab, ADoubleClickEmptiesTheMemoAndLeavesTheLogFile) {
    DesktopWithSim desktop;
    MainWindow& window = desktop.start().mainWindow();
    window.show();
    auto* memo = component<QPlainTextEdit>(window, "MemoLog");
    ASSERT_TRUE(memo->toPlainText().contains(QStringLiteral("Application started")));
    // Snapshot of the log file before the double-click, compared afterwards to prove it is
    // untouched.
    const std::string file = desktop.environment().logFileText();

    QTest::mouseDClick(memo->viewport(), Qt::LeftButton);
    EXPECT_TRUE(memo->toPlainText().isEmpty());
    EXPECT_TRUE(desktop.app().mainWindow().memoLines().empty());
    EXPECT_EQ(desktop.environment().logFileText(), file);

    desktop.engine().log().writeLog(LogKind::LOG, "after the double-click");
    EXPECT_TRUE(memo->toPlainText().endsWith(QStringLiteral("LOG: after the double-click")));
}

// A listening socket holds the port first, so starting the server fails; once that socket is
// closed, the same button starts it.
TEST(WebServerButton, WithItsPortTakenTheServerStaysStoppedAndIsSavedStopped) {
    const unsigned short port = test::freePort();
    const int taker = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Value-initialised, so the address field is all zero, which is INADDR_ANY.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ASSERT_EQ(::bind(taker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(taker, 1), 0);
    // The server is configured inactive, so the first click is an attempt to start it.
    DesktopWithSim desktop("IPCheckActive=0\n",
                           "[HTTP]\nHTTPServerActive=0\nHTTPServerPort=" + std::to_string(port) + "\n");
    MainWindow& window = desktop.start().mainWindow();
    auto* button = component<QToolButton>(window, "PngSpeedButtonHTTPServer");
    auto* statusBar = component<MainStatusBar>(window, "StatusBarMain");

    // After the failed start the button still offers "Start", panel 4 of the status bar reads
    // Stopped and the ini keeps HTTPServerActive=0.
    button->click();
    EXPECT_TRUE(hasLine(desktop.engine(), "ERR: Error when activating server: server port may be in use"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Start web server"));
    EXPECT_EQ(statusBar->panelText(4), QStringLiteral("Web server: Stopped"));
    EXPECT_NE(desktop.environment().engineIniText().find("HTTPServerActive=0"), std::string::npos);

    ::close(taker);
    // With the port freed, the click starts the server, flips the tooltip to "Stop", and saves
    // HTTPServerActive=1.
    button->click();
    EXPECT_EQ(button->toolTip(), QStringLiteral("Stop web server"));
    EXPECT_EQ(statusBar->panelText(4), QStringLiteral("Web server: Started"));
    EXPECT_NE(desktop.environment().engineIniText().find("HTTPServerActive=1"), std::string::npos);
}

// Created but not started, the tray ignores clicks, its close action is disabled and it has no
// context menu; after start the menu exists and the window stays hidden.
TEST(Tray, EveryCloseRequestHidesTheWindowAndTheEngineKeepsServing) {
    const unsigned short port = test::freePort();
    DesktopWithSim desktop("IPCheckActive=0\n", webServerOn(port));
    DesktopWindows& windows = desktop.create();
    Q_EMIT windows.tray().icon().activated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(windows.mainWindow().isVisible()) << "the icon ignores the mouse until start-up is done";
    EXPECT_FALSE(windows.tray().closeAction().isEnabled());
    EXPECT_EQ(windows.tray().icon().contextMenu(), nullptr) << "no menu opens before start-up is done";
    desktop.start();
    EXPECT_NE(windows.tray().icon().contextMenu(), nullptr);
    EXPECT_FALSE(windows.mainWindow().isVisible()) << "StartMinimizedTray is on by default";

    MainWindow& window = windows.mainWindow();
    const auto byCloseBox = [&] { window.close(); };
    const auto byToolButton = [&] { component<QToolButton>(window, "PngSpeedButtonClose")->click(); };
    // Both ways of closing, the window's close box and the close tool button, are tried in turn;
    // each must only hide the window while the engine and web server keep running.
    for (const auto& closeRequest :
         {std::function<void()>(byCloseBox), std::function<void()>(byToolButton)}) {
        Q_EMIT windows.tray().icon().activated(QSystemTrayIcon::Trigger);
        ASSERT_TRUE(window.isVisible()) << "a click on the icon shows the window";
        closeRequest();
        EXPECT_FALSE(window.isVisible());
        EXPECT_FALSE(desktop.engine().hasShutDown());
        EXPECT_GT(statusOfARequest(port), 0) << "the web server goes on";
    }
    // Hiding never writes the closing banner to the log.
    EXPECT_EQ(desktop.environment().logFileText().find("Closing application"), std::string::npos);
}

// A minimise from the window manager hides the window into the tray; the hide follows the state
// change, so it is awaited, and a tray click restores it unminimised.
TEST(Tray, MinimisedByTheWindowManagerTheWindowGoesIntoTheTrayAndComesBackNormal) {
    DesktopWithSim desktop;
    DesktopWindows& windows = desktop.start();
    MainWindow& window = windows.mainWindow();
    window.showInFront();
    window.showMinimized();
    EXPECT_TRUE(spinUntil([&] { return !window.isVisible(); })) << "hidden into the tray";
    Q_EMIT windows.tray().icon().activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
}

// With no notification area, the window is shown at start and the close button minimises it
// instead of hiding it.
TEST(Tray, WithoutANotificationAreaTheWindowStartsShownAndIsMinimisedInstead) {
    DesktopWithSim desktop;
    desktop.trayAvailable = false;
    MainWindow& window = desktop.start().mainWindow();
    EXPECT_TRUE(window.isVisible()) << "nothing else would lead to it";
    component<QToolButton>(window, "PngSpeedButtonClose")->click();
    EXPECT_TRUE(window.isMinimized());
    // Lets the pending state change run before checking that the window is still visible.
    QApplication::processEvents();
    EXPECT_TRUE(window.isVisible()) << "minimised, not hidden: there is no icon to bring it back";
    EXPECT_FALSE(desktop.engine().hasShutDown());
}

// The tray's close action shuts the engine down, writes the closing banner and saves the moved
// position as Left=123 and Top=45.
TEST(Tray, ItsCloseEndsTheProgramWithTheClosingBannerAndThePositionSaved) {
    DesktopWithSim desktop;
    DesktopWindows& windows = desktop.start();
    windows.mainWindow().move(123, 45);
    ASSERT_TRUE(windows.tray().closeAction().isEnabled());
    windows.tray().closeAction().trigger();
    EXPECT_TRUE(desktop.engine().hasShutDown());
    // The program's end closes every window; one that refused would keep the program running.
    windows.users().openModal();
    EXPECT_TRUE(windows.mainWindow().close());
    EXPECT_TRUE(windows.users().close());
    const std::string log = desktop.environment().logFileText();
    EXPECT_NE(log.find("Closing application"), std::string::npos);
    const std::string ini = desktop.environment().engineIniText();
    EXPECT_NE(ini.find("Left=123"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Top=45"), std::string::npos) << ini;
}

// A language file whose entry 44 under Form_SVL_Principal is 200 'h' characters sets the tray
// tooltip; English gives the default hint, and the file's text is cut to its first 127 characters.
TEST(Tray, TheHintIsTheProductAndTheMakersAddressCutTo127Characters) {
    DesktopWithSim desktop;
    test::writeFile(desktop.environment().appFolder() / "Long.lng",
                    "LANGID=1049\r\n[Form_SVL_Principal]\r\n44=" + std::string(200, 'h') + "\r\n");
    SystemTray& tray = desktop.start().tray();
    EXPECT_EQ(tray.icon().toolTip(), QStringLiteral("Sentrovel  -  www.morvena.com"));
    EXPECT_EQ(tray.closeAction().text(), QStringLiteral("Close"));
    // With only Long.lng beside the program, index 1 selects it; the call must return false.
    ASSERT_FALSE(desktop.app().commands().selectLanguage(1));
    EXPECT_EQ(tray.icon().toolTip(), QString(127, QLatin1Char('h')));
}

// Takes the addresses the windows ask the desktop to open, instead of a browser.
class OpenedUrls : public QObject {
    Q_OBJECT

public:
    // Routes every http address given to QDesktopServices to the slot named "open" on this object;
    // the destructor removes the handler so later tests open nothing.
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }
    // Addresses in the order they were opened.
    std::vector<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl& url) { urls.push_back(url); }
};

// The maker's address label has its text, tooltip and pointing cursor, turns blue while hovered
// and back on leave; clicks on it and on the logo each open the site with lang=en.
TEST(MainWindow, TheMakersAddressAndLogoOpenItsSiteInTheInterfaceLanguage) {
    DesktopWithSim desktop;
    MainWindow& window = desktop.start().mainWindow();
    window.show();
    auto* address = component<QLabel>(window, "LabelTitlewww");
    EXPECT_EQ(address->text(), QStringLiteral("www.morvena.com"));
    EXPECT_EQ(address->toolTip(), QStringLiteral("Go to the Morvena website"));
    EXPECT_EQ(address->cursor().shape(), Qt::PointingHandCursor);
    const QColor normal = address->palette().color(QPalette::WindowText);
    // Local, scene and global positions are all (2,2); the event is sent straight to the label, so
    // no real pointer is needed.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(address, &enter);
    EXPECT_EQ(address->palette().color(QPalette::WindowText), QColor(0x25, 0x75, 0xCD))
        << "13464869, the maker's blue";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(address, &leave);
    EXPECT_EQ(address->palette().color(QPalette::WindowText), normal);

    OpenedUrls opened;
    QTest::mouseClick(address, Qt::LeftButton);
    QTest::mouseClick(component<QLabel>(window, "ImageLogo"), Qt::LeftButton);
    EXPECT_EQ(opened.urls, (std::vector<QUrl>{QUrl("http://www.morvena.com?lang=en"),
                                              QUrl("http://www.morvena.com?lang=en")}));
}

// With checking off at start, the status reads UNKNOWN and nothing is sent to the simulator; Check
// now runs one check that ends UPDATED in green.
TEST(MainWindow, WithCheckingOffAtStartTheStatusIsUnknownAndCheckNowRunsOneCheck) {
    DesktopWithSim desktop; // IPCheckActive=0
    MainWindow& window = desktop.start().mainWindow();
    auto* status = component<QLabel>(window, "LabelIPStatus");
    EXPECT_EQ(status->text(), QStringLiteral("UNKNOWN")) << "no check is coming";
    EXPECT_EQ(component<MainStatusBar>(window, "StatusBarMain")->panelText(3),
              QStringLiteral("IP status: Unknown"));
    EXPECT_TRUE(desktop.environment().journal().empty());
    component<QToolButton>(window, "PngSpeedButtonCheckIPNow")->click();
    EXPECT_TRUE(spinUntil([&] { return status->text() == QStringLiteral("UPDATED"); }));
    EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(0x00, 0x80, 0x00));
    EXPECT_FALSE(component<QLabel>(window, "LabelLastIPCheck")->text().isEmpty());
    EXPECT_EQ(component<MainStatusBar>(window, "StatusBarMain")->panelText(3),
              QStringLiteral("IP status: Updated"));
    // rfind with position 0 only matches at the start, so this checks that the first journal entry
    // begins with "getip".
    EXPECT_EQ(desktop.environment().journal().front().rfind("getip", 0), 0u);
}

// Caption, size 711x334, a 20-row sessions grid with six column titles, and a default position
// that puts the frame 10 pixels from the screen's right edge and 45 from its bottom.
TEST(MainWindow, TheCaptionAndPositionAreAsDesigned) {
    DesktopWithSim desktop;
    MainWindow& window = desktop.start().mainWindow();
    EXPECT_EQ(window.windowTitle(), QStringLiteral(" Morvena - Sentrovel  ::  1.00.043"));
    EXPECT_EQ(window.size(), QSize(711, 334));
    auto* grid = component<QTableWidget>(window, "StringGridSessions");
    EXPECT_EQ(grid->rowCount(), 20);
    QStringList titles;
    for (int column = 0; column < grid->columnCount(); ++column)
        titles << grid->horizontalHeaderItem(column)->text();
    EXPECT_EQ(titles, (QStringList{"Date", "ID", "IP", "Port", "User", "Last"}));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // On a 1920x1080 screen with a 721x364 frame this gives (1189, 671).
    EXPECT_EQ(window.pos(), QPoint(screen.width() - window.frameGeometry().width() - 10,
                                   screen.height() - window.frameGeometry().height() - 45));
}

// Where no position is kept, the window's frame, as the window system draws it once the window is shown,
// sits 10 pixels from the screen's right edge and 45 from its bottom, at every size its texts give it.
TEST(MainWindow, TheDefaultCornerHoldsForTheFrameTheWindowSystemDraws) {
    // StartMinimizedTray=0 makes the window show at start, so the window system draws its frame.
    DesktopWithSim desktop("IPCheckActive=0\n",
                           "[HTTP]\nHTTPServerActive=0\n[General]\nStartMinimizedTray=0\n");
    MainWindow& window = desktop.start().mainWindow();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QPoint corner(screen.width() - 10, screen.height() - 45);
    ASSERT_TRUE(window.isVisible());
    // QRect's bottomRight is the last pixel inside, so adding (1,1) gives the exclusive corner; a
    // frame at x=1189 that is 721 wide has right() 1909, plus 1 is 1910, which is 1920-10.
    EXPECT_TRUE(spinUntil([&] { return window.frameGeometry().bottomRight() + QPoint(1, 1) == corner; }))
        << "frame " << window.frameGeometry().x() << "," << window.frameGeometry().y() << " "
        << window.frameGeometry().width() << "x" << window.frameGeometry().height();
    EXPECT_NE(window.frameGeometry().size(), window.size()) << "the window system drew a frame";

    // A long IPv6 address widens the window beyond clientArea, and the frame must move so it still
    // ends at the corner.
    desktop.app().engine().facts().setPublicAddress("2001:db8:85a3::8a2e:370:7348");
    ASSERT_TRUE(spinUntil([&] { return window.width() > MainWindow::clientArea.width(); }));
    ASSERT_LT(window.frameGeometry().width(), screen.width() - 10) << "the test's screen holds it";
    EXPECT_TRUE(spinUntil([&] { return window.frameGeometry().bottomRight() + QPoint(1, 1) == corner; }))
        << "grown for a longer text, it stays clear of the edge";

    // After an explicit move, a shorter address shrinks the window back to clientArea's width
    // without repositioning it.
    window.move(100, 100);
    desktop.app().engine().facts().setPublicAddress("203.0.113.1");
    ASSERT_TRUE(spinUntil([&] { return window.width() == MainWindow::clientArea.width(); }));
    EXPECT_EQ(window.pos(), QPoint(100, 100)) << "moved by the operator, it stays where it was put";
}

// Some pixels drawn, at the picture's size on the screen's pixels.
bool drawn(const QIcon& icon, int size, qreal density) {
    // The pixmap must be rendered in device pixels, for example 24 at density 2.0 must be 48 wide;
    // then any pixel with nonzero alpha counts as drawn, so a fully transparent image fails.
    const QImage image = Artwork::pixmap(icon, size, density).toImage();
    if (image.width() != qRound(size * density))
        return false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

// Each named button picture at 24, IP status pictures 0 to 3 at 128, the logo at 40 and the
// application icon at 32 must all draw at densities 1 and 2.
TEST(Artwork, EveryPictureIsDrawnSharpAtNormalAndDoubleDensity) {
    for (const qreal density : {1.0, 2.0}) {
        for (const char* name :
             {"web-server-running", "web-server-stopped", "users", "settings", "about", "to-tray", "refresh",
              "edit-user", "add-user", "delete-user", "accept", "cancel", "undo", "close"})
            EXPECT_TRUE(drawn(Artwork::button(name), 24, density)) << name << " at " << density;
        for (int status = 0; status < 4; ++status)
            EXPECT_TRUE(drawn(Artwork::ipStatus(status), 128, density)) << "status " << status;
        EXPECT_TRUE(drawn(Artwork::makerLogo(), 40, density));
        EXPECT_TRUE(drawn(Artwork::applicationIcon(), 32, density));
    }
}

} // namespace
} // namespace sentrovel

#include "MainWindowTest.moc"
