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

// A changed text asks its widget's layout to be redone, which then asks its parent's, one level per
// pass of the event loop, up to the window, which may grow.
void settleLayouts() {
    for (int level = 0; level < 12; ++level)
        QApplication::processEvents();
}

// Shows the window and each of its tabs in turn, and collects what is cut on each.
std::vector<CutText> cutTextsOnEveryTab(QWidget& window) {
    window.show();
    std::vector<CutText> cut;
    const auto collect = [&] {
        settleLayouts();
        const auto found = cutTexts(window);
        cut.insert(cut.end(), found.begin(), found.end());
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
    return cut;
}

// Each shipped language beside the program, the administrator panel shown, and the longest texts
// the engine writes: every IP status, both web server states, long addresses, times on the IP tab.
class TextFitTest : public testing::Test {
protected:
    void SetUp() override {
        for (const auto& file : std::filesystem::directory_iterator(
                 std::filesystem::path(SENTROVEL_SOURCE_DIR) / "translations"))
            std::filesystem::copy_file(file.path(),
                                       desktop.environment().appFolder() / file.path().filename());
        windows = &desktop.start();
        MainWindowState& state = desktop.app().mainWindow();
        IpStatusView status = state.ipStatus();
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
        status.lastCheck = status.lastUpdate = status.lastError = status.lastException = time;
        state.setIpStatus(status);
        // The language switches keep what follows the ":" of the address panels.
        state.setPanel(6, "Local IP: 192.168.100.200");
    }

    std::string text(const char* constant) { return desktop.app().languages().constantValue(constant); }

    std::vector<CutText> cutInEveryWindow() {
        std::vector<CutText> cut;
        for (QWidget* window :
             std::initializer_list<QWidget*>{&windows->mainWindow(), &windows->settings(), &windows->users(),
                                             &windows->userEdit(), &windows->info()}) {
            const auto found = cutTextsOnEveryTab(*window);
            cut.insert(cut.end(), found.begin(), found.end());
        }
        return cut;
    }

    DesktopWithSim desktop{"IPCheckActive=0\n", "[HTTP]\nHTTPServerActive=0\n[Admin]\nLog=1\n"};
    DesktopWindows* windows = nullptr;
};

TEST_F(TextFitTest, EveryTextFitsInEveryWindowInEveryShippedLanguage) {
    const std::vector<QString> languages = desktop.app().commands().languageNames();
    ASSERT_EQ(languages.size(), 6u) << "English and the five shipped files";
    MainWindowState& state = desktop.app().mainWindow();
    const std::vector<std::string> publicAddresses{"203.113.200.150", "2001:db8:85a3:8d3:1319:8a2e:370:7348"};
    for (std::size_t language = 0; language < languages.size(); ++language) {
        ASSERT_FALSE(desktop.app().commands().selectLanguage(static_cast<int>(language)));
        SCOPED_TRACE(languages[language].toStdString());
        MainWindow& mainWindow = windows->mainWindow();
        mainWindow.show();
        for (const IpStatusCode code :
             {IpStatusCode::Checking, IpStatusCode::Updated, IpStatusCode::Exception, IpStatusCode::Error,
              IpStatusCode::Unknown}) {
            IpStatusView status = state.ipStatus();
            status.code = code;
            status.caption = text(ipStatusLook(code).captionConstant);
            state.setIpStatus(status);
            state.setPanel(3, text(ipStatusLook(code).panelConstant));
            for (const char* webServer : {"svb_WebServerStarted", "svb_WebServerStopped"}) {
                state.setPanel(4, text(webServer));
                for (const std::string& address : publicAddresses) {
                    state.setPanel(5, text("svb_PublicIP") + ": " + address);
                    settleLayouts();
                    for (const CutText& cut : cutTexts(mainWindow))
                        ADD_FAILURE() << cut;
                }
            }
        }
        mainWindow.hide();
        for (const CutText& cut : cutInEveryWindow())
            ADD_FAILURE() << cut;
    }
}

} // namespace
} // namespace sentrovel
