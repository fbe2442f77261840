#include "DesktopWithSim.h"
#include "core/IpStatusTable.h"
#include "ui/AboutDialog.h"
#include "ui/MainWindow.h"
#include "ui/SettingsDialog.h"
#include "ui/UserEditDialog.h"
#include "ui/UsersDialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextDocument>
#include <optional>

namespace sentrovel {
namespace {

using test::DesktopWithSim;

// One text that does not fit where it is shown.
struct CutText {
    QString where; // window, then the widget
    QString text;
    int needed;
    int given;
};

std::ostream& operator<<(std::ostream& out, const CutText& cut) {
    return out << cut.where.toStdString() << " \"" << cut.text.toStdString() << "\": needs " << cut.needed
               << " px, has " << cut.given;
}

QString placeOf(const QWidget& window, const QWidget& widget) {
    const QString name = widget.objectName().isEmpty() ? QString::fromLatin1(widget.metaObject()->className())
                                                       : widget.objectName();
    return window.objectName() + QLatin1Char('/') + name;
}

int widestLine(const QFontMetrics& metrics, const QString& text) {
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// The width a label has for its text: inside its frame and margins, less its indent.
int labelRoom(const QLabel& label) {
    int indent = label.indent();
    if (indent < 0)
        indent = label.frameWidth() > 0 ? label.fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 : 0;
    return label.contentsRect().width() - 2 * label.margin() - indent;
}

int labelNeed(const QLabel& label) {
    if (Qt::mightBeRichText(label.text())) {
        QTextDocument document;
        document.setDefaultFont(label.font());
        document.setDocumentMargin(0);
        document.setHtml(label.text());
        return static_cast<int>(std::ceil(document.idealWidth()));
    }
    return widestLine(label.fontMetrics(), label.text());
}

// Every text the window shows now (its visible widgets, its tab titles and column titles) measured
// against the room it is given.
std::vector<CutText> cutTexts(const QWidget& window) {
    std::vector<CutText> cut;
    const auto check = [&](const QWidget& widget, const QString& text, int needed, int given) {
        if (!text.isEmpty() && needed > given)
            cut.push_back({placeOf(window, widget), text, needed, given});
    };
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisible())
            continue;
        if (const auto* label = qobject_cast<const QLabel*>(widget); label && !label->wordWrap())
            check(*label, label->text(), labelNeed(*label), labelRoom(*label));
        else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            check(*button, button->text(), button->sizeHint().width(), button->width());
        else if (const auto* box = qobject_cast<const QGroupBox*>(widget))
            check(*box, box->title(), box->minimumSizeHint().width(), box->width());
        else if (const auto* combo = qobject_cast<const QComboBox*>(widget))
            check(*combo, combo->currentText(), combo->sizeHint().width(), combo->width());
        else if (const auto* bar = qobject_cast<const QTabBar*>(widget)) {
            const int padding = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
            for (int tab = 0; tab < bar->count(); ++tab)
                check(*bar, bar->tabText(tab),
                      bar->fontMetrics().size(Qt::TextShowMnemonic, bar->tabText(tab)).width() + padding,
                      bar->tabRect(tab).width());
        } else if (const auto* header = qobject_cast<const QHeaderView*>(widget);
                   header && header->orientation() == Qt::Horizontal) {
            const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            for (int section = 0; section < header->count(); ++section) {
                const QString title = header->model()->headerData(section, Qt::Horizontal).toString();
                check(*header, title, header->fontMetrics().horizontalAdvance(title) + 2 * margin,
                      header->sectionSize(section));
            }
        }
    }
    return cut;
}

// Every background the window paints itself that is light in a dark palette (a designed white or tint
// that does not follow the desktop).
std::vector<QString> lightSurfaces(const QWidget& window) {
    std::vector<QString> light;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (widget->isVisible() && widget->autoFillBackground() &&
            widget->palette().color(widget->backgroundRole()).lightness() >= 128)
            light.push_back(placeOf(window, *widget));
    }
    if (window.palette().color(window.backgroundRole()).lightness() >= 128)
        light.push_back(window.objectName());
    return light;
}

// A desktop's dark palette, as a dark theme gives it.
QPalette darkPalette() {
    QPalette dark(QColor(53, 53, 56));
    dark.setColor(QPalette::Window, QColor(45, 45, 48));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(30, 30, 32));
    dark.setColor(QPalette::AlternateBase, QColor(50, 50, 54));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    dark.setColor(QPalette::Highlight, QColor(61, 125, 202));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    return dark;
}

enum class Look { Light, Dark };

// A changed text asks its widget's layout to be redone, which then asks its parent's, one level per
// pass of the event loop, up to the window, which may grow.
void settleLayouts() {
    for (int level = 0; level < 12; ++level)
        QApplication::processEvents();
}

// What a walk through a window found.
struct WindowFindings {
    std::vector<CutText> cut;
    std::vector<QString> light;
};

// Shows the window and each of its tabs in turn, and collects what is cut on each (and, in a dark
// palette, what is painted light); `screenshot`, when given, keeps a picture of the window as it opens.
WindowFindings walkWindow(QWidget& window, Look look,
                          const std::optional<std::filesystem::path>& screenshot) {
    window.show();
    settleLayouts();
    if (screenshot)
        window.grab().save(QString::fromStdString(screenshot->string()));
    WindowFindings findings;
    const auto collect = [&] {
        settleLayouts();
        const auto found = cutTexts(window);
        findings.cut.insert(findings.cut.end(), found.begin(), found.end());
        if (look == Look::Dark) {
            const auto light = lightSurfaces(window);
            findings.light.insert(findings.light.end(), light.begin(), light.end());
        }
    };
    const auto tabWidgets = window.findChildren<QTabWidget*>();
    if (tabWidgets.isEmpty())
        collect();
    for (QTabWidget* tabs : tabWidgets) {
        const int shown = tabs->currentIndex();
        for (int tab = 0; tab < tabs->count(); ++tab) {
            tabs->setCurrentIndex(tab);
            collect();
        }
        tabs->setCurrentIndex(shown);
    }
    window.hide();
    return findings;
}

// Each shipped language beside the program, the administrator panel shown, and the longest texts
// the engine writes: every IP status, both web server states, long addresses, times on the IP tab;
// in the desktop's light and dark palettes. The pictures of every window in English and German go
// to the desktop's test artifacts, named by window, language, palette and scale (1x, or 2x when the
// test runs with QT_SCALE_FACTOR=2).
class TextFitTest : public testing::TestWithParam<Look> {
protected:
    void SetUp() override {
        if (GetParam() == Look::Dark)
            QApplication::setPalette(darkPalette());
        for (const auto& file : std::filesystem::directory_iterator(
                 std::filesystem::path(SENTROVEL_SOURCE_DIR) / "translations"))
            std::filesystem::copy_file(file.path(),
                                       desktop.environment().appFolder() / file.path().filename());
        windows = &desktop.start();
        MainWindowFacts& facts = desktop.app().engine().facts();
        // 12:59:59 on 28 December: the widest hours, day and month a time can have.
        std::tm fields{};
        fields.tm_year = 2026 - 1900;
        fields.tm_mon = 11;
        fields.tm_mday = 28;
        fields.tm_hour = 12;
        fields.tm_min = 59;
        fields.tm_sec = 59;
        fields.tm_isdst = -1;
        const WallTime time = std::chrono::system_clock::from_time_t(std::mktime(&fields));
        for (const MainWindowFacts::IpStatusTime which :
             {&IpStatusFacts::lastCheck, &IpStatusFacts::lastUpdate, &IpStatusFacts::lastError,
              &IpStatusFacts::lastException})
            facts.stampIpStatus(which, time);
        // The language switches show the same address in each language's words.
        facts.setLocalAddress("192.168.100.200");
    }

    void TearDown() override { QApplication::setPalette(lightPalette_); }

    std::string text(const char* constant) { return desktop.app().languages().constantValue(constant); }

    // Walks every window; `language`, when given, names the screenshots.
    void walkEveryWindow(const std::optional<std::string>& language) {
        const std::pair<QWidget*, const char*> named[] = {{&windows->mainWindow(), "main-window"},
                                                          {&windows->settings(), "settings-dialog"},
                                                          {&windows->users(), "users-dialog"},
                                                          {&windows->userEdit(), "edit-user-dialog"},
                                                          {&windows->info(), "about-dialog"}};
        const std::string look = GetParam() == Look::Dark ? "dark" : "light";
        const std::string scale = qApp->devicePixelRatio() > 1.5 ? "2x" : "1x";
        std::filesystem::create_directories(SENTROVEL_DESKTOP_ARTIFACTS);
        for (const auto& [window, name] : named) {
            std::optional<std::filesystem::path> screenshot;
            if (language)
                screenshot = std::filesystem::path(SENTROVEL_DESKTOP_ARTIFACTS) /
                             (std::string(name) + "-" + *language + "-" + look + "-" + scale + ".png");
            const WindowFindings findings = walkWindow(*window, GetParam(), screenshot);
            for (const CutText& cut : findings.cut)
                ADD_FAILURE() << cut;
            for (const QString& light : findings.light)
                ADD_FAILURE() << light.toStdString() << " paints a light background in a dark palette";
        }
    }

    const QPalette lightPalette_ = QApplication::palette();

    DesktopWithSim desktop{"IPCheckActive=0\n", "[HTTP]\nHTTPServerActive=0\n[Admin]\nLog=1\n"};
    DesktopWindows* windows = nullptr;
};

TEST_P(TextFitTest, EveryTextFitsInEveryWindowInEveryShippedLanguage) {
    const std::vector<QString> languages = desktop.app().commands().languageNames();
    ASSERT_EQ(languages.size(), 6u) << "English and the five shipped files";
    MainWindowFacts& facts = desktop.app().engine().facts();
    const std::vector<std::string> publicAddresses{"203.113.200.150", "2001:db8:85a3:8d3:1319:8a2e:370:7348"};
    for (std::size_t language = 0; language < languages.size(); ++language) {
        ASSERT_FALSE(desktop.app().commands().selectLanguage(static_cast<int>(language)));
        SCOPED_TRACE(languages[language].toStdString());
        MainWindow& mainWindow = windows->mainWindow();
        mainWindow.show();
        for (const IpStatusCode code :
             {IpStatusCode::Checking, IpStatusCode::Updated, IpStatusCode::Exception, IpStatusCode::Error,
              IpStatusCode::Unknown}) {
            facts.setIpStatusCode(code);
            for (const bool webServerRunning : {true, false}) {
                facts.setWebServerRunning(webServerRunning);
                for (const std::string& address : publicAddresses) {
                    facts.setPublicAddress(address);
                    settleLayouts();
                    for (const CutText& cut : cutTexts(mainWindow))
                        ADD_FAILURE() << cut;
                }
            }
        }
        mainWindow.hide();
        const int id = desktop.app().languages().languageId(static_cast<int>(language));
        walkEveryWindow(id == 1033   ? std::optional<std::string>("en")
                        : id == 1031 ? std::optional<std::string>("de")
                                     : std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(Desktop, TextFitTest, testing::Values(Look::Light, Look::Dark),
                         [](const testing::TestParamInfo<Look>& info) {
                             return std::string(info.param == Look::Dark ? "DarkPalette" : "LightPalette");
                         });

} // namespace
} // namespace sentrovel
