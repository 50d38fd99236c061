// The real program on desktops whose tray host is not the suite's XEmbed tray, each started
// for the test by tests/desktop/on-own-desktop.sh:
// - xfce4-panel, a StatusNotifierItem host: the program's item, the menu it exports over
//   com.canonical.dbusmenu, and right and left clicks on its icon in the panel;
// - no tray host at all: minimising leaves an ordinary minimised window.

#include "programdriver.h"
#include "statusnotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QRect>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>

namespace tarvelo::testing {
namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kQuestionTitle = QStringLiteral("确认退出");

#define REQUIRE_TRAY(kind) TARVELO_REQUIRE_OWN_DESKTOP("TARVELO_TRAY", kind, "on-own-desktop.sh")

void clickAtScreen(int x, int y, const char *button)
{
    xdotool({ QStringLiteral("mousemove"), QString::number(x), QString::number(y) });
    xdotool({ QStringLiteral("click"), QLatin1String(button) });
}

// What a host sends before it shows the menu, and the layout it then reads.
std::string labelsAsShown(const Item &item, const QString &menuPath)
{
    aboutToShow(item, menuPath);
    return labelsOf(menuLayout(item, menuPath));
}

// The tray menu's labels, with `first` as the first item's caption.
std::string trayLabels(const char *first)
{
    return std::string(first) +
           "\t[Shift + Pause] | 下一曲\t[Shift + Page Down] | 上一曲\t[Shift + Page Up] | "
           "停止\t[Shift + End] | - | 退出";
}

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

// The exported menu is the tray menu: its items, their hints, their commands, and a first
// item that names what the play button would do when the host is about to show it. The
// item's tool tip is the tray's tip.
TEST_F(StatusNotifierTray, TheItemExportsTheTrayMenuWithItsCaptionsAndCommands)
{
    REQUIRE_TRAY("sni");
    ASSERT_NO_FATAL_FAILURE(startProgram());
    const QList<MenuEntry> layout = menuLayout(*item, menuPath);
    ASSERT_EQ(layout.size(), 6) << labelsOf(layout);
    const int playPause = layout[0].id, stop = layout[3].id;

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
        EXPECT_EQ(labelsAsShown(*item, menuPath), trayLabels(s.first)) << s.status;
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
    // The panel tells the program it is showing the menu, which renames the first item; the
    // renamed item is what the panel then shows.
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

} // namespace
} // namespace tarvelo::testing
