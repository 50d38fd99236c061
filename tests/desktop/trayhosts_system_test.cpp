// The real program on desktops of their own, each started for the test by
// tests/desktop/on-own-desktop.sh:
// - xfce4-panel, a StatusNotifierItem host: the program's item, the menu it exports over
//   com.canonical.dbusmenu, and right and left clicks on its icon in the panel;
// - no tray host at all: minimising leaves an ordinary minimised window; a panel that comes
//   later gets the item, and when it goes the hidden window comes back;
// - trayer, an XEmbed tray, that xfce4-panel takes over: the entry becomes the program's item,
//   and only one menu opens.

#include "programdriver.h"
#include "statusnotifier.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QHash>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>

namespace tarvelo::testing {
namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kDbusMenu = QStringLiteral("com.canonical.dbusmenu");
const QString kQuestionTitle = QStringLiteral("确认退出");

#define REQUIRE_TRAY(kind) TARVELO_REQUIRE_OWN_DESKTOP("TARVELO_TRAY", kind, "on-own-desktop.sh")

void clickAtScreen(int x, int y, const char *button)
{
    xdotool({ QStringLiteral("mousemove"), QString::number(x), QString::number(y) });
    xdotool({ QStringLiteral("click"), QLatin1String(button) });
}

// The tray menu's labels, with `first` as the first item's caption: the hints go as the
// items' shortcuts, not in their labels.
std::string trayLabels(const char *first)
{
    return std::string(first) + " | 下一曲 | 上一曲 | 停止 | - | 退出";
}

// The labels that ItemsPropertiesUpdated announced, by entry id: what a host that reads only
// what it is sent (xfce4-panel never sends AboutToShow) knows of the menu after its first
// read.
class AnnouncedLabels : public QObject
{
    Q_OBJECT

public:
    AnnouncedLabels(const Item &item, const QString &menuPath)
    {
        QDBusConnection::sessionBus().connect(item.service, menuPath, kDbusMenu,
                                              QStringLiteral("ItemsPropertiesUpdated"), this,
                                              SLOT(updated(QDBusMessage)));
    }

    // The label last announced for the entry, once the signals that came have been taken.
    QString label(int id)
    {
        QCoreApplication::processEvents();
        return labels_.value(id);
    }

public slots:
    void updated(const QDBusMessage &message)
    {
        const QDBusArgument arg = message.arguments().value(0).value<QDBusArgument>();
        arg.beginArray();
        while (!arg.atEnd()) {
            int id = 0;
            QVariantMap properties;
            arg.beginStructure();
            arg >> id >> properties;
            arg.endStructure();
            if (properties.contains(QStringLiteral("label")))
                labels_.insert(id, labelOf(properties));
        }
        arg.endArray();
    }

private:
    QHash<int, QString> labels_;
};

// Where the item's icon is in xfce4-panel. The panel's notification area runs in a process
// of the panel's own (wrapper-2.0), whose window is embedded in the panel's; on this desktop
// the program's is its only item, so the area holds one icon, as wide as the panel is high,
// give or take its padding. Nothing while the area is narrower: it holds no icon yet.
std::optional<QRect> panelIcon()
{
    const QString panel =
        xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--classname"), QStringLiteral("^xfce4-panel$") })
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
            .value(0);
    if (panel.isEmpty())
        return std::nullopt;
    const QString tree = runCommand(QStringLiteral("xwininfo"),
                                    { QStringLiteral("-id"), panel, QStringLiteral("-tree") })
                             .out;
    static const QRegularExpression area(
        QStringLiteral("\\(\"wrapper-2\\.0\" "
                       "\"Wrapper-2\\.0\"\\)\\s+(\\d+)x(\\d+)\\S*\\s+\\+(-?\\d+)\\+(-?\\d+)"));
    const auto m = area.match(tree);
    if (!m.hasMatch())
        return std::nullopt;
    const QRect at(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(1).toInt(),
                   m.captured(2).toInt());
    constexpr int kPadding = 4;
    if (at.width() < at.height() - kPadding)
        return std::nullopt;
    return at;
}

// The pop-up menu xfce4-panel shows (its notification area runs in a process of the panel's,
// wrapper-2.0), or nothing.
std::optional<QString> panelPopup()
{
    const QStringList shown =
        xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--classname"), QStringLiteral("^(xfce4-panel|wrapper-2.0)$") })
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &w : shown) {
        if (runCommand(QStringLiteral("xprop"),
                       { QStringLiteral("-id"), w, QStringLiteral("_NET_WM_WINDOW_TYPE") })
                .out.contains(QLatin1String("_NET_WM_WINDOW_TYPE_POPUP_MENU")))
            return w;
    }
    return std::nullopt;
}

class StatusNotifierTray : public ::testing::Test
{
protected:
    // Starts the program with a fixture track and finds its item and the menu it exports.
    void startProgram()
    {
        window = startShown(program, { fixturePath(QStringLiteral("cbr.mp3")) });
        ASSERT_TRUE(window) << "the main window never appeared";
        std::string failure;
        item = waitForItemWithMenu(program.process().processId(), menuPath, failure);
        ASSERT_TRUE(item) << failure;
    }
    static std::optional<QRect> waitForIcon()
    {
        std::optional<QRect> at;
        waitUntil([&] { return (at = panelIcon()).has_value(); }, 10000);
        return at;
    }

    TarveloProcess program;
    std::optional<QString> window;
    std::optional<Item> item;
    QString menuPath;
};

// The exported menu is the tray menu: its items with their hints as shortcuts, their commands,
// and a first item that names what the play button would do, renamed at once and announced to
// the host without its asking. The item's tool tip is the tray's tip; a left click is the
// item's own, not the menu's.
TEST_F(StatusNotifierTray, TheItemExportsTheTrayMenuWithItsCaptionsAndCommands)
{
    REQUIRE_TRAY("sni");
    ASSERT_NO_FATAL_FAILURE(startProgram());
    AnnouncedLabels announced(*item, menuPath);
    const QList<MenuEntry> layout = menuLayout(*item, menuPath);
    ASSERT_EQ(layout.size(), 6) << labelsOf(layout);
    const int playPause = layout[0].id, stop = layout[3].id;
    QStringList shortcuts;
    for (const MenuEntry &e : layout)
        shortcuts << e.shortcut;
    EXPECT_EQ(shortcuts.join(QStringLiteral(" | ")),
              QStringLiteral("Shift+Pause | Shift+Page_Down | Shift+Page_Up | Shift+End |  | "));
    EXPECT_EQ(itemProperty(*item, "ItemIsMenu"), QVariant(false));

    struct Step
    {
        int click; // the item clicked first, 0 for none
        const char *status;
        const char *first;
        const char *tip; // how the tip begins
    };
    const Step steps[] = {
        { 0, "Stopped", "播放", "Tarvelo" },
        { playPause, "Playing", "暂停", "播放中:" },
        { playPause, "Paused", "继续", "暂停中:" },
        { stop, "Stopped", "播放", "停止中:" },
    };
    for (const Step &s : steps) {
        if (s.click)
            clickItem(*item, menuPath, s.click);
        EXPECT_TRUE(waitUntil([&] { return playbackStatus() == QLatin1String(s.status); }, 5000))
            << s.status << ", not " << playbackStatus().toStdString();
        // No AboutToShow: xfce4-panel never sends one.
        std::string labels;
        EXPECT_TRUE(waitUntil(
            [&] { return (labels = labelsOf(menuLayout(*item, menuPath))) == trayLabels(s.first); },
            5000))
            << s.status << ": " << labels;
        if (s.click) {
            EXPECT_TRUE(waitUntil(
                [&] { return announced.label(playPause) == QString::fromUtf8(s.first); }, 5000))
                << s.status << ": announced " << announced.label(playPause).toStdString();
        }
        const QString tip = toolTipOf(*item);
        EXPECT_TRUE(tip.startsWith(QString::fromUtf8(s.tip)))
            << s.status << ": " << tip.toStdString();
    }
}

// A panel that stops answering (hung, or stopped in a debugger) does not hold the program
// up: while its watcher gives no answer, a remote's questions are answered at once.
TEST_F(StatusNotifierTray, AStalledPanelDoesNotHoldTheProgramUp)
{
    REQUIRE_TRAY("sni");
    ASSERT_NO_FATAL_FAILURE(startProgram());
    QDBusConnection bus = QDBusConnection::sessionBus();
    const auto panel = static_cast<pid_t>(bus.interface()->servicePid(kWatcher).value());
    ASSERT_GT(panel, 0);
    QDBusMessage status = QDBusMessage::createMethodCall(
        QStringLiteral("org.mpris.MediaPlayer2.tarvelo"), QStringLiteral("/org/mpris/MediaPlayer2"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    status << QStringLiteral("org.mpris.MediaPlayer2.Player") << QStringLiteral("PlaybackStatus");

    ASSERT_EQ(::kill(panel, SIGSTOP), 0);
    QElapsedTimer clock;
    clock.start();
    qint64 longest = 0;
    int answered = 0;
    while (clock.elapsed() < 4000) {
        QElapsedTimer call;
        call.start();
        answered += bus.call(status, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
        longest = std::max(longest, call.elapsed());
        QThread::msleep(50);
    }
    ::kill(panel, SIGCONT);
    EXPECT_GT(answered, 20);
    EXPECT_LT(longest, 500) << "the longest answer took " << longest << " ms";
}

// A right click on the icon in the panel shows the program's menu, refreshed; its exit asks
// while a track is paused, as the tray's exit does, and OK ends the program.
TEST_F(StatusNotifierTray, ARightClickInThePanelShowsTheProgramsMenuAndItsExitEnds)
{
    REQUIRE_TRAY("sni");
    ASSERT_NO_FATAL_FAILURE(startProgram());
    callPlayer("Play");
    ASSERT_TRUE(waitUntil([] { return playbackStatus() == QLatin1String("Playing"); }, 5000));
    callPlayer("Pause");
    ASSERT_TRUE(waitUntil([] { return playbackStatus() == QLatin1String("Paused"); }, 5000));
    ASSERT_TRUE(minimise(*window));

    const auto at = waitForIcon();
    ASSERT_TRUE(at) << "no icon in the panel's notification area";
    ASSERT_FALSE(panelPopup()) << "a menu is open before the click";
    clickAtScreen(at->center().x(), at->center().y(), "3");
    std::optional<QString> popup;
    ASSERT_TRUE(waitUntil([&] { return (popup = panelPopup()).has_value(); }, 5000))
        << "no menu opened";
    const auto m = windowGeometry(*popup);
    ASSERT_TRUE(m);
    // The first item names what the play button would do.
    std::string labels;
    EXPECT_TRUE(waitUntil(
        [&] { return (labels = labelsOf(menuLayout(*item, menuPath))) == trayLabels("继续"); },
        5000))
        << labels;

    // "退出" is the last item.
    clickAtScreen(m->x + m->width / 2, m->y + m->height - 12, "1");
    const auto question = waitForWindow(kQuestionTitle, 5000);
    ASSERT_TRUE(question) << "no exit question while paused";
    EXPECT_FALSE(panelPopup()) << "the menu closed";
    xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), *question });
    xdotool({ QStringLiteral("key"), QStringLiteral("Return") });
    ASSERT_TRUE(program.waitForExit(10000)) << "still running after OK";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

TEST_F(StatusNotifierTray, ALeftClickInThePanelBringsBackTheHiddenWindow)
{
    REQUIRE_TRAY("sni");
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(minimise(*window)) << "with the panel's tray, minimising hides to the tray";

    const auto at = waitForIcon();
    ASSERT_TRUE(at) << "no icon in the panel's notification area";
    clickAtScreen(at->center().x(), at->center().y(), "1");
    EXPECT_TRUE(waitUntil(
        [&] {
            return viewable(*window) && xdotool({ QStringLiteral("getactivewindow") }) == *window;
        },
        5000))
        << "active: " << xdotool({ QStringLiteral("getactivewindow") }).toStdString();
    EXPECT_TRUE(clientList().contains(window->toLongLong()));
    EXPECT_FALSE(panelPopup()) << "a left click opens no menu";

    // What a host that passes clicks on calls: the window comes back as well.
    ASSERT_TRUE(minimise(*window));
    activateItem(*item);
    EXPECT_TRUE(waitUntil([&] { return viewable(*window); }, 5000)) << "Activate";
}

// With no tray host, nothing would lead back to a hidden window: minimising leaves an
// ordinary minimised window, iconic and in the window manager's list, also after the
// program's next look for a host (once a second).
TEST(NoTrayHost, MinimisingLeavesAnOrdinaryMinimisedWindow)
{
    REQUIRE_TRAY("none");
    TarveloProcess program;
    const auto window = startShown(program);
    ASSERT_TRUE(window) << "the main window never appeared";
    const qint64 id = window->toLongLong();

    xdotool({ QStringLiteral("windowminimize"), *window });
    ASSERT_TRUE(waitUntil([&] { return wmState(*window) == QLatin1String("Iconic"); }, 5000))
        << "state " << wmState(*window).toStdString();
    EXPECT_FALSE(waitUntil(
        [&] { return wmState(*window) != QLatin1String("Iconic") || !clientList().contains(id); },
        2500))
        << "withdrawn: state " << wmState(*window).toStdString();
}

// xfce4-panel started during a test (tests/desktop/sni-panel.sh), stopped by its processes'
// ids.
class LatePanel
{
public:
    LatePanel() = default;
    ~LatePanel() { stop(); }
    LatePanel(const LatePanel &) = delete;
    LatePanel &operator=(const LatePanel &) = delete;

    // Starts it and waits until its host is registered.
    bool start()
    {
        const CommandResult r = runCommand(
            QStringLiteral("bash"),
            { QStringLiteral(TARVELO_SOURCE_DIR "/tests/desktop/sni-panel.sh"), dir_.path() },
            60000);
        for (const QString &line : r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            pids_.append(static_cast<pid_t>(line.toInt()));
        if (r.exitCode != 0)
            ADD_FAILURE() << "xfce4-panel did not start: " << r.err.toStdString();
        return r.exitCode == 0;
    }
    // Stops it and waits until its watcher has left the bus.
    void stop()
    {
        if (pids_.isEmpty())
            return;
        for (auto it = pids_.rbegin(); it != pids_.rend(); ++it)
            ::kill(*it, SIGTERM);
        pids_.clear();
        EXPECT_TRUE(waitUntil(
            [] {
                return !QDBusConnection::sessionBus().interface()->isServiceRegistered(kWatcher);
            },
            5000))
            << "the panel's watcher stayed on the bus";
    }

private:
    QTemporaryDir dir_;
    QList<pid_t> pids_;
};

// Autostart often runs before the panel: the item goes to a panel that comes later, and
// again to one that comes back. While it shows the item, minimising hides to the tray; when
// it goes, the hidden window comes back, minimised, into the window manager's list: also
// when the item itself had brought the window back before it was hidden again, and the item
// of the panel that comes back still restores it on screen.
TEST(LateStatusNotifierHost, TheItemFollowsAPanelThatComesGoesAndComesBack)
{
    REQUIRE_TRAY("none");
    TarveloProcess program;
    const auto window = startShown(program);
    ASSERT_TRUE(window) << "the main window never appeared";
    const qint64 id = window->toLongLong();
    const qint64 pid = program.process().processId();

    LatePanel panel;
    ASSERT_TRUE(panel.start());
    ASSERT_TRUE(waitUntil([&] { return itemOf(pid).has_value(); }, 10000))
        << "the item never went to the panel that came";
    ASSERT_TRUE(minimise(*window)) << "with the panel's host, minimising hides to the tray";

    for (const char *round : { "hidden since the start", "hidden after the item restored it" }) {
        SCOPED_TRACE(round);
        panel.stop();
        EXPECT_TRUE(waitUntil([&] { return clientList().contains(id); }, 5000))
            << "the panel went away, and the window stayed hidden";
        EXPECT_TRUE(waitUntil([&] { return wmState(*window) == QLatin1String("Iconic"); }, 3000))
            << "state " << wmState(*window).toStdString();

        ASSERT_TRUE(panel.start());
        std::optional<Item> item;
        ASSERT_TRUE(waitUntil([&] { return (item = itemOf(pid)).has_value(); }, 10000))
            << "the item never went to the panel that came back";
        EXPECT_NE(menuPathOf(*item), QStringLiteral("/NO_DBUSMENU"));
        xdotool({ QStringLiteral("windowactivate"), *window });
        ASSERT_TRUE(waitUntil([&] { return viewable(*window); }, 5000));
        ASSERT_TRUE(minimise(*window)) << "hides to the panel that came back";
        activateItem(*item);
        EXPECT_TRUE(waitUntil([&] { return viewable(*window); }, 5000)) << "Activate";
        EXPECT_EQ(wmState(*window), QStringLiteral("Normal"));
        ASSERT_TRUE(minimise(*window));
    }
}

// The program's windows that are on screen, but for `except`: its XEmbed icon and its menus.
QStringList otherWindowsShown(qint64 pid, const QString &except)
{
    QStringList shown = xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                  QStringLiteral("--pid"), QString::number(pid) })
                            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    shown.removeAll(except);
    return shown;
}

// xfce4-panel started while an XEmbed tray (trayer) holds the program's icon takes the tray
// over: the entry becomes the program's item, the XEmbed icon goes, and a right click opens
// the panel's menu and no other.
TEST(PanelOverXEmbedTray, TheEntryBecomesTheItemAndOneMenuOpens)
{
    REQUIRE_TRAY("xembed");
    TarveloProcess program;
    const auto window = startShown(program);
    ASSERT_TRUE(window) << "the main window never appeared";
    const qint64 pid = program.process().processId();
    ASSERT_TRUE(minimise(*window)) << "trayer shows the icon";
    ASSERT_TRUE(waitUntil([&] { return otherWindowsShown(pid, *window).size() == 1; }, 5000))
        << "no XEmbed icon in trayer";

    LatePanel panel;
    ASSERT_TRUE(panel.start());
    ASSERT_TRUE(waitUntil([&] { return itemOf(pid).has_value(); }, 10000))
        << "the panel's host got no item";
    EXPECT_TRUE(waitUntil([&] { return otherWindowsShown(pid, *window).isEmpty(); }, 5000))
        << "the XEmbed icon stayed beside the item";

    std::optional<QRect> at;
    ASSERT_TRUE(waitUntil([&] { return (at = panelIcon()).has_value(); }, 10000))
        << "no icon in the panel's notification area";
    clickAtScreen(at->center().x(), at->center().y(), "3");
    EXPECT_TRUE(waitUntil([] { return panelPopup().has_value(); }, 5000)) << "no menu opened";
    QThread::msleep(500);
    EXPECT_EQ(otherWindowsShown(pid, *window), QStringList()) << "the program opened a menu too";
    xdotool({ QStringLiteral("key"), QStringLiteral("Escape") });
}

} // namespace
} // namespace tarvelo::testing

#include "trayhosts_system_test.moc"
