// The real program on the virtual desktop: hiding to the tray and coming back through the
// tray icon, and the global hotkeys, pressed with xdotool while the window is hidden, held
// by a second copy or by another client. The key grabs themselves are checked through a
// connection of the test's own.

#include "desktop/globalkeys.h"
#include "desktop/hotkeys.h"
#include "desktop/xcbglobalkeys.h"
#include "otherclient.h"
#include "privatexserver.h"
#include "programdriver.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace tarvelo::testing {
namespace {

const QString kWarningTitle = QStringLiteral("警告");

void pressKeys(const char *keys)
{
    xdotool({ QStringLiteral("key"), QString::fromLatin1(keys) });
}

// The program's icon embedded in trayer's panel, or nothing.
std::optional<QString> trayIconWindow()
{
    const QString panel = xdotool({ QStringLiteral("search"), QStringLiteral("--classname"),
                                    QStringLiteral("^panel$") })
                              .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                              .value(0);
    if (panel.isEmpty())
        return std::nullopt;
    const QString tree = runCommand(QStringLiteral("xwininfo"),
                                    { QStringLiteral("-id"), panel, QStringLiteral("-tree") })
                             .out;
    for (const QString &line : tree.split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("(\"tarvelo\" \"Tarvelo\")")))
            return line.trimmed().section(QLatin1Char(' '), 0, 0);
    }
    return std::nullopt;
}

constexpr xcb_keysym_t kSymPause = 0xff13;
// NumLock sits on Mod2 in the virtual X server's keyboard map.
constexpr std::uint16_t kNumLock = XCB_MOD_MASK_2;

// An X server and window manager of the test's own, without a tray host, for as long as it
// lives; DISPLAY names it meanwhile, for the program and the tools alike.
class DisplayWithoutTray
{
public:
    DisplayWithoutTray()
    {
        if (!xserver_.started())
            return;
        previous_ = qgetenv("DISPLAY");
        qputenv("DISPLAY", xserver_.display().toLatin1());
        openbox_.start(QStringLiteral("openbox"), {});
        ready_ = waitUntil(
            [] {
                return runCommand(
                           QStringLiteral("xprop"),
                           { QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK") })
                    .out.contains(QLatin1String("window id"));
            },
            10000);
    }
    ~DisplayWithoutTray()
    {
        stopTray();
        openbox_.terminate();
        openbox_.waitForFinished(3000);
        if (!previous_.isNull())
            qputenv("DISPLAY", previous_);
    }

    bool ready() const { return ready_; }

    // trayer as the desktop's tray host, until stopTray.
    bool startTray()
    {
        trayer_.start(QStringLiteral("trayer"),
                      { QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                        QStringLiteral("right"), QStringLiteral("--widthtype"),
                        QStringLiteral("pixel"), QStringLiteral("--width"), QStringLiteral("120"),
                        QStringLiteral("--heighttype"), QStringLiteral("pixel"),
                        QStringLiteral("--height"), QStringLiteral("24") });
        return trayer_.waitForStarted(5000);
    }
    void stopTray()
    {
        if (trayer_.state() == QProcess::NotRunning)
            return;
        trayer_.terminate();
        trayer_.waitForFinished(3000);
    }

private:
    PrivateXServer xserver_; // first, so that it goes last
    QProcess openbox_;
    QProcess trayer_;
    QByteArray previous_;
    bool ready_ = false;
};

// With no tray host, minimising is an ordinary minimise: the window stays in the window
// manager's list, iconic. A host that comes takes the icon, and minimising hides to it; when
// the host goes away, the hidden window comes back, minimised, into the list.
TEST(HidingToTheTray, OnlyWhileATrayHostShowsTheIcon)
{
    TARVELO_REQUIRE_DESKTOP();
    DisplayWithoutTray display;
    ASSERT_TRUE(display.ready()) << "no X server and window manager of the test's own";
    TarveloProcess program;
    const auto window = startShown(program);
    ASSERT_TRUE(window) << "the main window never appeared";
    const qint64 id = window->toLongLong();

    xdotool({ QStringLiteral("windowminimize"), *window });
    ASSERT_TRUE(waitUntil([&] { return wmState(*window) == QLatin1String("Iconic"); }, 5000))
        << "state " << wmState(*window).toStdString();
    QThread::msleep(1500);
    EXPECT_EQ(wmState(*window), QStringLiteral("Iconic"));
    EXPECT_TRUE(clientList().contains(id)) << "no host: the window keeps its taskbar entry";

    xdotool({ QStringLiteral("windowactivate"), *window });
    ASSERT_TRUE(waitUntil([&] { return viewable(*window); }, 5000));

    ASSERT_TRUE(display.startTray());
    ASSERT_TRUE(waitUntil([] { return trayIconWindow().has_value(); }, 10000))
        << "the icon never reached the tray that came";
    EXPECT_TRUE(minimise(*window)) << "with a host, minimising hides to the tray";

    display.stopTray();
    EXPECT_TRUE(waitUntil([&] { return clientList().contains(id); }, 5000))
        << "the host went away, and the window stayed hidden";
    EXPECT_EQ(wmState(*window), QStringLiteral("Iconic"));
}

TEST(HidingToTheTray, MinimisingWithdrawsTheWindowAndAClickOnTheIconBringsItBack)
{
    TARVELO_REQUIRE_DESKTOP();
    TarveloProcess program;
    const auto window = startShown(program);
    ASSERT_TRUE(window);
    ASSERT_TRUE(clientList().contains(window->toLongLong()));

    ASSERT_TRUE(minimise(*window)) << "still mapped or still in _NET_CLIENT_LIST";

    std::optional<QString> icon;
    ASSERT_TRUE(waitUntil([&] { return (icon = trayIconWindow()).has_value(); }, 5000))
        << "no icon of the program is embedded in trayer";
    const auto g = windowGeometry(*icon);
    ASSERT_TRUE(g);
    xdotool({ QStringLiteral("mousemove"), QString::number(g->x + g->width / 2),
              QString::number(g->y + g->height / 2) });
    xdotool({ QStringLiteral("click"), QStringLiteral("1") });

    EXPECT_TRUE(waitUntil(
        [&] {
            return viewable(*window) && xdotool({ QStringLiteral("getactivewindow") }) == *window;
        },
        5000))
        << "active: " << xdotool({ QStringLiteral("getactivewindow") }).toStdString();
    EXPECT_TRUE(clientList().contains(window->toLongLong()));
    EXPECT_EQ(windowOpacity(*window), kOpaque) << "back at once, without a fade";
    EXPECT_TRUE(program.process().state() == QProcess::Running);
}

// A right click on the icon opens the program's own menu, at the pointer, while the window
// is hidden; its exit ends the program.
TEST(HidingToTheTray, ARightClickOnTheIconOpensTheMenuAtThePointerAndItsExitEnds)
{
    TARVELO_REQUIRE_DESKTOP();
    TarveloProcess program;
    const auto window = startShown(program);
    ASSERT_TRUE(window);
    ASSERT_TRUE(minimise(*window));
    std::optional<QString> icon;
    ASSERT_TRUE(waitUntil([&] { return (icon = trayIconWindow()).has_value(); }, 5000));
    const auto g = windowGeometry(*icon);
    ASSERT_TRUE(g);
    const int px = g->x + g->width / 2, py = g->y + g->height / 2;
    xdotool({ QStringLiteral("mousemove"), QString::number(px), QString::number(py) });
    xdotool({ QStringLiteral("click"), QStringLiteral("3") });

    // The program's windows on screen now are its icon and the menu.
    const QString pid = QString::number(program.process().processId());
    const QString iconId = QString::number(icon->toLongLong(nullptr, 16));
    QString menu;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QStringList shown =
                xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                          QStringLiteral("--pid"), pid })
                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            for (const QString &w : shown) {
                if (w.trimmed() != iconId)
                    menu = w.trimmed();
            }
            return !menu.isEmpty();
        },
        5000))
        << "no menu opened";
    QThread::msleep(300);
    const auto m = windowGeometry(menu);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->x + m->width, px - 5) << "right edge 5 pixels left of the pointer";
    EXPECT_EQ(m->y, py - 5) << "top 5 pixels above the pointer";
    EXPECT_FALSE(viewable(*window));

    // "退出" is the last item; stopped, the program ends without a question.
    xdotool({ QStringLiteral("mousemove"), QString::number(m->x + m->width / 2),
              QString::number(m->y + m->height - 8) });
    xdotool({ QStringLiteral("click"), QStringLiteral("1") });
    ASSERT_TRUE(program.waitForExit(5000)) << "still running after 退出";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

TEST(GlobalHotkeys, PlaySwitchAndStopWhileTheWindowIsHidden)
{
    TARVELO_REQUIRE_DESKTOP();
    const Tones tones { { QStringLiteral("low"), 440, 20 }, { QStringLiteral("high"), 660, 20 } };
    ASSERT_TRUE(tones.made());
    setSinkVolume(65536);

    TarveloProcess program;
    const auto window = startWithTracks(program, tones);
    ASSERT_TRUE(window);
    EXPECT_EQ(warningsShown(), 0);
    ASSERT_TRUE(minimise(*window));

    pressKeys("shift+Pause");
    ASSERT_TRUE(waitUntil([] { return sinkInputs().size() == 1; }, 5000));
    const QString first = sinkInputs().first().index;
    EXPECT_NEAR(recordSecond().frequency, 440.0, 15.0);

    pressKeys("shift+Next");
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto s = sinkInputs();
            return s.size() == 1 && s.first().index != first;
        },
        5000));
    EXPECT_NEAR(recordSecond().frequency, 660.0, 15.0) << "the next track plays";

    pressKeys("shift+End");
    EXPECT_TRUE(waitUntil([] { return sinkInputs().isEmpty(); }, 5000));
    EXPECT_FALSE(viewable(*window)) << "the keys work without showing the window";
}

// Holding Shift+Page Down repeats the next command at the keyboard's repeat rate: each
// repeat starts the following track on a new stream.
TEST(GlobalHotkeys, HoldingAKeyRepeatsItsCommand)
{
    TARVELO_REQUIRE_DESKTOP();
    const Tones tones { { QStringLiteral("low"), 440, 20 }, { QStringLiteral("high"), 660, 20 } };
    ASSERT_TRUE(tones.made());

    TarveloProcess program;
    const auto window = startWithTracks(program, tones);
    ASSERT_TRUE(window);

    xdotool({ QStringLiteral("keydown"), QStringLiteral("shift+Next") });
    QSet<QString> streams;
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < 2000) {
        for (const SinkInput &s : sinkInputs())
            streams.insert(s.index);
    }
    xdotool({ QStringLiteral("keyup"), QStringLiteral("shift+Next") });
    EXPECT_GE(streams.size(), 3) << "one press and at least two repeats";
}

TEST(GlobalHotkeys, ASecondCopyGetsNoKeyAndWarnsOnceWhileTheFirstKeepsThem)
{
    TARVELO_REQUIRE_DESKTOP();
    const Tones tones { { QStringLiteral("low"), 440, 20 } };
    ASSERT_TRUE(tones.made());

    TarveloProcess first;
    const auto window = startWithTracks(first, tones);
    ASSERT_TRUE(window);

    // Any other client is refused all four combinations, in every lock state.
    OtherClient other;
    ASSERT_TRUE(other.ok());
    desktop::XcbGlobalKeys keys(other.connection(), other.root());
    for (const desktop::Hotkey &h : desktop::kHotkeys)
        EXPECT_FALSE(keys.grabCombination(33001, h.modifiers, h.keysym)) << h.name;

    // On its own session bus, since on the same one a second copy hands over to the first
    // and ends.
    TarveloProcess second;
    second.start({}, { QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent") });
    ASSERT_TRUE(waitUntil([] { return warningsShown() > 0; }, 10000)) << "no warning";
    QThread::msleep(1000);
    EXPECT_EQ(warningsShown(), 1);

    // While the second copy's warning waits, the keys drive the first copy.
    pressKeys("shift+Pause");
    EXPECT_TRUE(waitUntil([] { return sinkInputs().size() == 1; }, 5000));
    pressKeys("shift+End");
    EXPECT_TRUE(waitUntil([] { return sinkInputs().isEmpty(); }, 5000));
}

TEST(GlobalHotkeys, ACombinationHeldElsewhereIsRefusedAloneAndHoldsNothing)
{
    TARVELO_REQUIRE_DESKTOP();
    const Tones tones { { QStringLiteral("low"), 440, 20 } };
    ASSERT_TRUE(tones.made());

    // Another client holds Shift+Pause, but only with NumLock on: the program's grab of the
    // plain variant succeeds first, and must be given back when the NumLock one is refused.
    OtherClient other;
    ASSERT_TRUE(other.ok());
    const xcb_keycode_t pause = other.keycode(kSymPause);
    ASSERT_NE(pause, 0);
    ASSERT_TRUE(other.grab(pause, XCB_MOD_MASK_SHIFT | kNumLock));

    TarveloProcess program;
    program.start();
    ASSERT_TRUE(waitUntil([] { return warningsShown() == 1; }, 10000)) << "no warning";
    const auto box = findWindow(kWarningTitle);
    ASSERT_TRUE(box);
    xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), *box });
    xdotool({ QStringLiteral("key"), QStringLiteral("Return") });
    ASSERT_TRUE(waitUntil([] { return warningsShown() == 0; }, 5000)) << "the warning stays";

    ASSERT_TRUE(waitUntil(
        [] {
            const auto w = findWindow(QStringLiteral("Tarvelo"));
            return w && viewable(*w) && windowOpacity(*w) == kOpaque;
        },
        10000));
    const auto window = findWindow(QStringLiteral("Tarvelo"));
    ASSERT_TRUE(addTracks(*window, tones.path(), tones.quotedNames()))
        << "visible: "
        << xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                     QStringLiteral("--name"), QStringLiteral(".") })
               .toStdString()
        << " active: "
        << xdotool({ QStringLiteral("getactivewindow"), QStringLiteral("getwindowname") })
               .toStdString();

    EXPECT_TRUE(other.grab(pause, XCB_MOD_MASK_SHIFT))
        << "the program kept a variant of the combination it was refused";
    other.ungrab(pause, XCB_MOD_MASK_SHIFT);

    // Shift+Pause reaches no one now; the three other keys work.
    pressKeys("shift+Pause");
    QThread::msleep(1500);
    EXPECT_TRUE(sinkInputs().isEmpty());
    pressKeys("shift+Next");
    ASSERT_TRUE(waitUntil([] { return sinkInputs().size() == 1; }, 5000));
    const QString stream = sinkInputs().first().index;
    pressKeys("shift+Prior");
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto s = sinkInputs();
            return s.size() == 1 && s.first().index != stream;
        },
        5000));
    pressKeys("shift+End");
    EXPECT_TRUE(waitUntil([] { return sinkInputs().isEmpty(); }, 5000));
}

} // namespace
} // namespace tarvelo::testing
