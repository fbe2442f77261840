/*
 * Builds the main window as a view over the engine's main-window state. The constructor stacks the
 * top bar above the tabs with no margins or spacing, installs the status bar and keeps the window
 * title in step with the state's caption. The web server button's look follows
 * webServerStateChanged, and its click goes to the engine's commands. The users, settings and
 * about buttons only emit signals. Every close request goes to the engine unless it has already
 * shut down. DesignedSize is created first and fitted last, once every child and text is in place.
 */
#include "MainWindow.h"

#include "Artwork.h"
#include "ButtonTabWidget.h"
#include "CornerPlacement.h"
#include "DesignedSize.h"
#include "EngineText.h"
#include "FlatButton.h"
#include "IpStatusPage.h"
#include "LogPage.h"
#include "MainStatusBar.h"
#include "MakerLink.h"
#include "SessionsGrid.h"
#include "TranslatableTexts.h"
#include "WindowsColour.h"
#include "application/EngineForWindows.h"
#include "core/EngineCommands.h"
#include "core/MainWindowState.h"
#include "lang/LanguageManager.h"
#include "lang/WindowTranslator.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace sentrovel {

namespace {

// One size for all five top-bar buttons.
constexpr QSize topBarButton{69, 46};

} // namespace

// With CustomizeWindowHint, only the listed hints apply: a title and a close box, with no minimise
// or maximise box.
MainWindow::MainWindow(EngineForWindows& application)
    : QMainWindow(nullptr,
                  Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      application_(application) {
    setObjectName(QStringLiteral("Form_SVL_Principal"));
    // A fixed border: the client area as designed, grown only where the texts need more.
    auto* size = new DesignedSize(*this, clientArea);
    // Kept for placement(), which dereferences it without a check, so it must be set here.
    placement_ = new CornerPlacement(*this);
    // Each builder registers its translatable widgets on this one object, under the main window's
    // translator.
    TranslatableTexts texts(application_.mainWindowTranslator());

    auto* client = new QWidget(this);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildTopBar(texts));
    layout->addWidget(buildTabs(texts), 1);
    setCentralWidget(client);
    // The status bar reads the same state and language manager as the caption below.
    setStatusBar(new MainStatusBar(application_.mainWindow(), application_.languages(), this));

    const MainWindowState& state = application_.mainWindow();
    // Engine texts go through fromEngineText before display, here and for every other engine
    // string in this window.
    const auto showCaption = [this](const std::string& caption) {
        setWindowTitle(fromEngineText(application_.languages(), caption));
    };
    // The signal only carries later changes, so the current caption is shown once by hand.
    showCaption(state.caption());
    connect(&state, &MainWindowState::captionChanged, this, showCaption);
    // Runs last so the fit measures the finished layout with its translated texts.
    size->fit();
}

QWidget* MainWindow::buildTopBar(TranslatableTexts& texts) {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("PanelTop"));
    // Without autofill, the palette's Window colour would not be painted behind the bar.
    bar->setAutoFillBackground(true);
    QPalette white = bar->palette();
    white.setColor(QPalette::Window, surfaceColour(designColour::white));
    bar->setPalette(white);

    // Starts with no icon; showWebServerState sets it at the end of this method.
    webServerButton_ = flatButton(bar, "PngSpeedButtonHTTPServer", QIcon(), topBarButton);
    auto* users = flatButton(bar, "PngSpeedButtonUsers", Artwork::button("users"), topBarButton);
    texts.hint(19, users);
    auto* settings = flatButton(bar, "PngSpeedButtonSettings", Artwork::button("settings"), topBarButton);
    texts.hint(20, settings);
    auto* about = flatButton(bar, "PngSpeedButtonAbout", Artwork::button("about"), topBarButton);
    texts.hint(21, about);
    auto* toTray = flatButton(bar, "PngSpeedButtonClose", Artwork::button("to-tray"), topBarButton);
    texts.hint(22, toTray);

    auto* makerName = namedLabel(bar, "LabelTitleMorvena");
    texts.text(24, makerName);
    setScaledFont(makerName, 1.8);
    setTextColour(makerName, textColour(designColour::makerBlue));
    auto* address = new MakerLink("LabelTitlewww", application_, bar);
    texts.text(23, address);
    texts.hint(47, address);
    auto* logo = new MakerLink("ImageLogo", application_, bar);
    logo->setPixmap(Artwork::pixmap(Artwork::makerLogo(), 40, devicePixelRatioF()));
    texts.hint(48, logo);

    auto* maker = new QVBoxLayout;
    maker->setSpacing(0);
    maker->addWidget(makerName, 0, Qt::AlignRight);
    maker->addWidget(address, 0, Qt::AlignRight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    // The four command buttons sit at the left and the stretch pushes the maker block, logo and
    // tray button to the right edge.
    for (QToolButton* button : {webServerButton_, users, settings, about})
        row->addWidget(button);
    row->addStretch();
    row->addLayout(maker);
    row->addSpacing(8);
    row->addWidget(logo);
    row->addSpacing(8);
    row->addWidget(toTray);

    connect(webServerButton_, &QToolButton::clicked, this,
            [this] { application_.commands().toggleWebServer(); });
    connect(users, &QToolButton::clicked, this, &MainWindow::usersRequested);
    connect(settings, &QToolButton::clicked, this, &MainWindow::settingsRequested);
    connect(about, &QToolButton::clicked, this, &MainWindow::aboutRequested);
    // Asks the window to close, which the engine turns into going to the tray.
    connect(toTray, &QToolButton::clicked, this, &QWidget::close);

    const MainWindowState& state = application_.mainWindow();
    connect(&state, &MainWindowState::webServerStateChanged, this, &MainWindow::showWebServerState);
    // Brings the button in line with the current state, since the connection above only sees later
    // changes.
    showWebServerState(state.webServerRunning(), state.webServerHint());
    return bar;
}

QWidget* MainWindow::buildTabs(TranslatableTexts& texts) {
    auto* tabs = new ButtonTabWidget(QSize(100, 36), this);
    tabs->setObjectName(QStringLiteral("PageControlMain"));
    // Tabs are added with empty titles; tabTitle then fills positions 0, 1 and 2 in the order they
    // were added.
    tabs->addTab(new IpStatusPage(application_, texts, tabs), QString());
    texts.tabTitle(2, tabs, 0);
    tabs->addTab(new SessionsGrid(application_.mainWindow(), application_.languages(), tabs), QString());
    texts.tabTitle(10, tabs, 1);
    tabs->addTab(new LogPage(application_, tabs), QString());
    texts.tabTitle(11, tabs, 2);
    tabs->setCurrentIndex(0);
    return tabs;
}

void MainWindow::showWebServerState(bool running, const std::string& hint) {
    // The icon, tooltip and accessible name all come from this one state change.
    webServerButton_->setIcon(Artwork::button(running ? "web-server-running" : "web-server-stopped"));
    const QString text = fromEngineText(application_.languages(), hint);
    webServerButton_->setToolTip(text);
    webServerButton_->setAccessibleName(text);
}

void MainWindow::showInFront() {
    // Removes only the minimised bit, so a maximised or full-screen state survives the restore.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Once the engine has shut down, the program's end closes the window for real.
    if (application_.hasShutDown()) {
        // The close goes through, and the window really closes.
        event->accept();
        return;
    }
    // The engine answers every other close request: to the tray, or a real close that it carries out itself.
    event->ignore();
    application_.closeMainWindow();
}

void MainWindow::changeEvent(QEvent* event) {
    // The base handler runs first. The signal is emitted only on a change into the minimised
    // state, never on a restore.
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        Q_EMIT minimized();
}

} // namespace sentrovel
