// The real program in the real desktop shells users run it in, each started headless for
// the test by tests/desktop/on-own-desktop.sh: GNOME Shell 43 without a tray, GNOME Shell with the
// AppIndicator extension (a StatusNotifierItem host inside the shell), and KDE Plasma 5.27
// on Wayland with its system tray and KDE's own desktop portal. The program runs through the
// shell's XWayland, as a session starts it, and is watched from outside: X properties, the
// session bus, and the sound server.

#include "pactl.h"
#include "plasmadesktop.h"
#include "programdriver.h"
#include "statusnotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>

namespace tarvelo::testing {
namespace {

#define REQUIRE_SHELL(kind) TARVELO_REQUIRE_OWN_DESKTOP("TARVELO_SHELL", kind, "on-own-desktop.sh")

// The window manager's _NET_WM_STATE of a window, as xprop prints it.
QString netWmState(const QString &window)
{
    return runCommand(QStringLiteral("xprop"),
                      { QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE") })
        .out;
}

// What the tray menu's entries say before their hints, " | " between them.
std::string captionsOf(const QList<MenuEntry> &entries)
{
    QStringList captions;
    for (const MenuEntry &e : entries)
        captions << e.label.section(QLatin1Char('\t'), 0, 0);
    return captions.join(QStringLiteral(" | ")).toStdString();
}

// Every start fades the window in from invisible to opaque, in steps.
void expectFadeIn(const FadeSeen &fade)
{
    EXPECT_TRUE(fade.opaque) << "the fade never ended";
    EXPECT_GE(fade.values.size(), 5)
        << ::testing::PrintToString(std::vector<qint64>(fade.values.cbegin(), fade.values.cend()));
    EXPECT_TRUE(std::is_sorted(fade.values.cbegin(), fade.values.cend())) << "the fade only rises";
}

// ---- GNOME Shell without a tray ----

// GNOME 43 offers no global shortcuts to a Wayland client: at start the program says so in
// one warning, before its window. Enter answers it (the warning is the active window), and
// the window then fades in. `fade` receives what the fade showed.
std::optional<QString> startPastTheWarning(TarveloProcess &program, const QStringList &args = {},
                                           FadeSeen *fade = nullptr)
{
    program.start(args);
    if (!waitUntil([] { return warningsShown() > 0; }, 20000)) {
        ADD_FAILURE() << "no warning that the keys are refused";
        return std::nullopt;
    }
    QThread::msleep(1000);
    EXPECT_EQ(warningsShown(), 1) << "the refused keys are reported once";
    xdotool({ QStringLiteral("key"), QStringLiteral("Return") });
    QString window;
    const FadeSeen seen = watchFadeIn(10000, &window);
    if (fade)
        *fade = seen;
    EXPECT_EQ(warningsShown(), 0) << "Enter did not answer the warning";
    if (window.isEmpty() || !waitUntil([&] { return viewable(window); }, 5000)) {
        ADD_FAILURE() << "the main window never appeared";
        return std::nullopt;
    }
    return window;
}

TEST(GnomeShell, TheRefusedKeysAreReportedOnceAndTheWindowFadesIn)
{
    REQUIRE_SHELL("gnome");
    TarveloProcess program;
    FadeSeen fade;
    ASSERT_TRUE(startPastTheWarning(program, {}, &fade));
    expectFadeIn(fade);
    EXPECT_FALSE(waitUntil([] { return warningsShown() > 0; }, 1500)) << "a second warning";
}

// With no tray, minimising is ordinary: mutter keeps the window mapped, iconic and hidden,
// in its list of clients, so the dash and Alt+Tab still lead back to it.
TEST(GnomeShell, MinimisingKeepsTheWindowReachable)
{
    REQUIRE_SHELL("gnome");
    TarveloProcess program;
    const auto shown = startPastTheWarning(program);
    ASSERT_TRUE(shown);
    const QString window = *shown;

    xdotool({ QStringLiteral("windowminimize"), window });
    ASSERT_TRUE(waitUntil([&] { return wmState(window) == QLatin1String("Iconic"); }, 5000))
        << "state " << wmState(window).toStdString();
    EXPECT_TRUE(netWmState(window).contains(QLatin1String("_NET_WM_STATE_HIDDEN")))
        << netWmState(window).toStdString();
    EXPECT_FALSE(waitUntil(
        [&] {
            return wmState(window) != QLatin1String("Iconic") ||
                   !clientList().contains(window.toLongLong());
        },
        2500))
        << "withdrawn: state " << wmState(window).toStdString();

    xdotool({ QStringLiteral("windowactivate"), window });
    EXPECT_TRUE(waitUntil([&] { return wmState(window) == QLatin1String("Normal"); }, 5000))
        << "state " << wmState(window).toStdString();
    EXPECT_FALSE(netWmState(window).contains(QLatin1String("_NET_WM_STATE_HIDDEN")));
}

// ---- a StatusNotifierItem host: GNOME's AppIndicator extension and Plasma's tray ----

bool onTrayShell()
{
    const QString shell = qEnvironmentVariable("TARVELO_SHELL");
    return shell == QLatin1String("gnome-appindicator") || shell == QLatin1String("plasma");
}

class ShellTray : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TARVELO_REQUIRE_DESKTOP();
        if (!onTrayShell())
            GTEST_SKIP() << "needs TARVELO_SHELL=gnome-appindicator or plasma: ctest starts "
                            "one (tests/desktop/on-own-desktop.sh)";
    }

    // Starts the program (on GNOME past its warning about the keys) and finds its item and
    // the menu it exports.
    void startProgram()
    {
        const QStringList track { fixturePath(QStringLiteral("cbr.mp3")) };
        window = qEnvironmentVariable("TARVELO_SHELL").startsWith(QLatin1String("gnome"))
                     ? startPastTheWarning(program, track)
                     : startShown(program, track);
        ASSERT_TRUE(window) << "the main window never appeared";
        std::string failure;
        item = waitForItemWithMenu(program.process().processId(), menuPath, failure);
        ASSERT_TRUE(item) << failure;
    }

    TarveloProcess program;
    std::optional<QString> window;
    std::optional<Item> item;
    QString menuPath;
};

TEST_F(ShellTray, TheItemIsRegisteredAndItsMenuReads)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    aboutToShow(*item, menuPath);
    const QList<MenuEntry> layout = menuLayout(*item, menuPath);
    EXPECT_EQ(captionsOf(layout), "播放 | 下一曲 | 上一曲 | 停止 | - | 退出") << labelsOf(layout);
    EXPECT_TRUE(toolTipOf(*item).startsWith(QLatin1String("Tarvelo")))
        << toolTipOf(*item).toStdString();
}

// While the shell shows the item, minimising hides the window to it, and the item's
// Activate, which the host calls on a click, brings it back in front.
TEST_F(ShellTray, MinimisingHidesToTheItemAndActivateRestores)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(minimise(*window)) << "the window did not hide to the tray";
    ASSERT_TRUE(activateItem(*item));
    EXPECT_TRUE(waitUntil(
        [&] { return viewable(*window) && clientList().contains(window->toLongLong()); }, 5000))
        << "state " << wmState(*window).toStdString();
}

TEST_F(ShellTray, TheMenusExitEndsTheProgram)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    const QList<MenuEntry> layout = menuLayout(*item, menuPath);
    ASSERT_EQ(layout.size(), 6) << labelsOf(layout);
    ASSERT_EQ(layout[5].label, QStringLiteral("退出")) << labelsOf(layout);
    clickItem(*item, menuPath, layout[5].id);
    ASSERT_TRUE(program.waitForExit(10000)) << "still running after 退出";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

// ---- GNOME Shell's own drawing of the item and its menu, under a user's pointer ----

// A user's pointer and keys in GNOME Shell (scripts/lib/shell-input.py): input goes into
// the compositor through mutter's remote desktop interface, aimed at places the shell's
// accessibility tree gives.
class ShellPointer
{
public:
    ShellPointer()
    {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral("/usr/bin/python3"),
                       { QStringLiteral(TARVELO_SOURCE_DIR "/scripts/lib/shell-input.py") });
    }
    ~ShellPointer()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000))
            process_.kill();
    }
    ShellPointer(const ShellPointer &) = delete;
    ShellPointer &operator=(const ShellPointer &) = delete;

    // Whether the session started: the shell then shows its screen-sharing indicator.
    bool ready() { return answer() == QLatin1String("ready"); }
    // Runs one command; its answer, "ok ..." or "error ...".
    QString ask(const QString &command)
    {
        process_.write(command.toUtf8() + '\n');
        return answer();
    }
    // The texts of the entries of the menu the shell shows, " | " between them.
    QString entries()
    {
        const QString reply = ask(QStringLiteral("entries"));
        return reply.startsWith(QLatin1String("ok ")) ? reply.mid(3) : QString();
    }

private:
    QString answer()
    {
        while (!process_.canReadLine() && process_.waitForReadyRead(15000)) {
        }
        return QString::fromUtf8(process_.readLine()).trimmed();
    }

    QProcess process_;
};

// What the AppIndicator extension draws for an item's menu with these captions, separated as
// ShellPointer::entries() gives them (a separator shows no text).
const QString kMenuDrawn = QStringLiteral("%1 | 下一曲 | 上一曲 | 停止 |  | 退出");

class GnomeTray : public ShellTray
{
protected:
    void SetUp() override
    {
        ShellTray::SetUp();
        if (IsSkipped())
            return;
        if (qEnvironmentVariable("TARVELO_SHELL") != QLatin1String("gnome-appindicator"))
            GTEST_SKIP() << "needs TARVELO_SHELL=gnome-appindicator";
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_TRUE(pointer.ready()) << "mutter's remote desktop session did not start";
    }

    // Clicks the program's icon in the top bar `count` times with the left button.
    void clickIcon(int count)
    {
        const QString reply = pointer.ask(QStringLiteral("click-panel left %1 Tarvelo").arg(count));
        ASSERT_TRUE(reply.startsWith(QLatin1String("ok"))) << reply.toStdString();
    }

    // Opens the item's menu as the shell draws it, which one left click does there.
    void openMenu(const QString &first)
    {
        ASSERT_NO_FATAL_FAILURE(clickIcon(1));
        EXPECT_TRUE(waitUntil([&] { return pointer.entries() == kMenuDrawn.arg(first); }, 5000))
            << pointer.entries().toStdString();
    }

    void choose(const QString &entry)
    {
        const QString reply = pointer.ask(QStringLiteral("click-entry ") + entry);
        ASSERT_TRUE(reply.startsWith(QLatin1String("ok"))) << reply.toStdString();
    }

    ShellPointer pointer;
};

// The menu the shell draws reads the program's current state, and its entries, clicked,
// do what the buttons do: play, then, from the menu now saying 暂停, stop, and 退出.
TEST_F(GnomeTray, TheShellsMenuUnderThePointerPlaysStopsAndQuits)
{
    ASSERT_NO_FATAL_FAILURE(openMenu(QStringLiteral("播放")));
    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("播放")));
    EXPECT_TRUE(waitUntil([] { return sinkInputs().size() == 1; }, 5000)) << "no sound";
    EXPECT_EQ(playbackStatus(), QStringLiteral("Playing"));
    EXPECT_TRUE(waitUntil([&] { return pointer.entries().isEmpty(); }, 5000))
        << "the menu stayed open: " << pointer.entries().toStdString();

    ASSERT_NO_FATAL_FAILURE(openMenu(QStringLiteral("暂停")));
    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("停止")));
    EXPECT_TRUE(waitUntil([] { return sinkInputs().isEmpty(); }, 5000)) << "still sounding";
    EXPECT_EQ(playbackStatus(), QStringLiteral("Stopped"));

    ASSERT_NO_FATAL_FAILURE(openMenu(QStringLiteral("播放")));
    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("退出")));
    ASSERT_TRUE(program.waitForExit(10000)) << "still running after 退出";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

// The extension opens the menu on one left click, whatever the item says, and calls Activate
// only on a double click: with the window hidden to the item, a double click brings it back,
// and Escape closes the menu the first click opened.
TEST_F(GnomeTray, ADoubleClickOnTheIconRestoresTheWindow)
{
    ASSERT_TRUE(minimise(*window)) << "the window did not hide to the tray";
    ASSERT_NO_FATAL_FAILURE(clickIcon(2));
    EXPECT_TRUE(waitUntil(
        [&] { return viewable(*window) && clientList().contains(window->toLongLong()); }, 5000))
        << "state " << wmState(*window).toStdString();
    if (!pointer.entries().isEmpty()) {
        EXPECT_EQ(pointer.ask(QStringLiteral("key Escape")), QStringLiteral("ok"));
    }
    EXPECT_TRUE(waitUntil([&] { return pointer.entries().isEmpty(); }, 5000))
        << pointer.entries().toStdString();
}

// ---- Plasma's own tray drawing ----

// The tray as a user meets it in Plasma: the program's icon found in Plasma's panel on
// KWin's screenshots, clicked with the pointer, and the menu Plasma draws from the item's
// chosen with the keys, all put into KWin as a mouse and a keyboard would.

// evdev key codes.
constexpr int kKeyEnter = 28, kKeyUp = 103, kKeyDown = 108;

QStringList keys(std::initializer_list<int> codes)
{
    QStringList command { QStringLiteral("key") };
    for (int code : codes)
        command << QString::number(code);
    return command;
}

class PlasmaTrayDrawing : public ShellTray
{
protected:
    void SetUp() override
    {
        REQUIRE_SHELL("plasma");
        if (!haveFakeInput())
            GTEST_SKIP() << "needs KWin's fake-input client: the build did not find "
                            "plasma-wayland-protocols and libwayland-dev";
        ShellTray::SetUp();
    }

    // Starts the program and hides its window to the tray. With the window hidden, pointer
    // and keys reach the program only through Plasma.
    void startHiddenInTray()
    {
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_TRUE(minimise(*window)) << "the window did not hide to the tray";
    }
};

// A right click on the icon opens Plasma's menu of the item; Down and Enter choose its first
// entry, 播放, and the track plays, which Plasma's media controls see. Then Up and Enter
// choose the last, 退出: since music plays, the program asks first, and Enter on its
// question ends it.
TEST_F(PlasmaTrayDrawing, TheKeysChooseFromTheMenuARightClickOpens)
{
    ASSERT_NO_FATAL_FAILURE(startHiddenInTray());
    std::string failure;
    QPoint icon;
    ASSERT_TRUE(openTrayMenu(failure, &icon)) << failure;
    ASSERT_TRUE(fakeInput(keys({ kKeyDown, kKeyEnter }), &failure)) << failure;
    ASSERT_TRUE(waitUntil([] { return sinkInputs().size() == 1; }, 5000))
        << "播放 started no stream";
    EXPECT_EQ(playbackStatus(), QStringLiteral("Playing"));
    // While a player plays, Plasma's tray shows its Media Player entry right of the item,
    // which moves the program's icon to the left.
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto now = trayIconIn(kwinScreenshot());
            return now && now->x() < icon.x();
        },
        5000))
        << "Plasma's tray shows no Media Player entry for the track";

    ASSERT_TRUE(openTrayMenu(failure)) << failure;
    ASSERT_TRUE(fakeInput(keys({ kKeyUp, kKeyEnter }), &failure)) << failure;
    ASSERT_TRUE(waitForWindow(QStringLiteral("确认退出"), 5000)) << "退出 asked nothing";
    ASSERT_TRUE(fakeInput(keys({ kKeyEnter }), &failure)) << failure;
    ASSERT_TRUE(program.waitForExit(10000)) << "still running after 退出";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

// A left click on the icon brings the hidden window back: Plasma calls the item's Activate,
// since the item does not say it is only a menu.
TEST_F(PlasmaTrayDrawing, ALeftClickOnTheIconRestoresTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(startHiddenInTray());
    std::string failure;
    ASSERT_TRUE(clickTrayIcon(QStringLiteral("left"), failure)) << failure;
    EXPECT_TRUE(waitUntil(
        [&] { return viewable(*window) && clientList().contains(window->toLongLong()); }, 5000))
        << "state " << wmState(*window).toStdString();
}

// ---- KDE Plasma's global shortcuts, through its own portal ----

// The kglobalaccel components (inside KWin) that hold a shortcut named `name`.
QStringList componentsHolding(const QString &name)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage all = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/kglobalaccel"),
        QStringLiteral("org.kde.KGlobalAccel"), QStringLiteral("allComponents"));
    const QDBusReply<QList<QDBusObjectPath>> paths = bus.call(all);
    QStringList holding;
    if (!paths.isValid())
        return holding;
    for (const QDBusObjectPath &path : paths.value()) {
        QDBusMessage names = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.kglobalaccel"), path.path(),
            QStringLiteral("org.kde.kglobalaccel.Component"), QStringLiteral("shortcutNames"));
        names << QStringLiteral("default");
        const QDBusReply<QStringList> reply = bus.call(names);
        if (reply.isValid() && reply.value().contains(name))
            holding << path.path();
    }
    return holding;
}

// Presses the key of the shortcut `name` as KWin would on a key press: the component of the
// program's portal session that holds it is invoked, and the portal sends Activated. (The
// virtual backend has no keyboard, and XWayland's synthetic keys never reach KWin.)
bool pressShortcut(const QString &name)
{
    const QStringList components = componentsHolding(name);
    for (const QString &path : components) {
        QDBusMessage invoke = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.kglobalaccel"), path,
            QStringLiteral("org.kde.kglobalaccel.Component"), QStringLiteral("invokeShortcut"));
        invoke << name << QStringLiteral("default");
        QDBusConnection::sessionBus().call(invoke);
    }
    return !components.isEmpty();
}

// The four keys through the real portal, on a start with fresh settings and on the start
// after it (the first ended by a kill, as a crash or a logout ends it): each time they play,
// switch and stop while the window is hidden, and no warning comes.
TEST(PlasmaShortcuts, TheKeysWorkThroughThePortalOnTwoStartsInARow)
{
    REQUIRE_SHELL("plasma");
    const Tones tones { { QStringLiteral("low"), 440, 20 }, { QStringLiteral("high"), 660, 20 } };
    ASSERT_TRUE(tones.made());
    setSinkVolume(65536);

    for (const char *start : { "first start", "second start" }) {
        SCOPED_TRACE(start);
        TarveloProcess program;
        const auto window = startShown(program, tones.files());
        ASSERT_TRUE(window);
        ASSERT_TRUE(minimise(*window));
        // The window shows once the portal has answered the binding.
        ASSERT_TRUE(
            waitUntil([] { return !componentsHolding(QStringLiteral("stop")).isEmpty(); }, 10000))
            << "kglobalaccel holds no shortcut of the program";

        ASSERT_TRUE(pressShortcut(QStringLiteral("play-pause")));
        ASSERT_TRUE(waitUntil([] { return sinkInputs().size() == 1; }, 5000)) << "play-pause";
        const QString first = sinkInputs().first().index;
        EXPECT_NEAR(recordSecond().frequency, 440.0, 15.0);
        ASSERT_TRUE(pressShortcut(QStringLiteral("next-track")));
        EXPECT_TRUE(waitUntil(
            [&] {
                const auto s = sinkInputs();
                return s.size() == 1 && s.first().index != first;
            },
            5000))
            << "next-track";
        EXPECT_NEAR(recordSecond().frequency, 660.0, 15.0) << "the next track plays";
        ASSERT_TRUE(pressShortcut(QStringLiteral("previous-track")));
        EXPECT_TRUE(waitUntil([] { return sinkInputs().size() == 1; }, 5000));
        EXPECT_NEAR(recordSecond().frequency, 440.0, 15.0) << "the previous track plays";
        ASSERT_TRUE(pressShortcut(QStringLiteral("stop")));
        EXPECT_TRUE(waitUntil([] { return sinkInputs().isEmpty(); }, 5000)) << "stop";
        EXPECT_EQ(warningsShown(), 0);
        program.process().kill();
        program.waitForExit(5000);
    }
}

// KDE's portal opens System Settings' Shortcuts page at every BindShortcuts. A start where
// the portal already holds the four keys binds nothing, so that a program in autostart
// does not open that window at every login; the keys work all the same.
TEST(PlasmaShortcuts, TheStartAfterTheFirstBindsNothing)
{
    REQUIRE_SHELL("plasma");
    // The calls of BindShortcuts, and of Ping, with which the test sees that the monitor
    // listens.
    QProcess monitor;
    monitor.start(QStringLiteral("dbus-monitor"),
                  { QStringLiteral("--session"),
                    QStringLiteral("type='method_call',interface='org.freedesktop.portal."
                                   "GlobalShortcuts',member='BindShortcuts'"),
                    QStringLiteral("type='method_call',interface='org.freedesktop.DBus.Peer',"
                                   "member='Ping'") });
    QByteArray seen;
    // QProcess reads the pipe only when asked to wait here: drain it until it is quiet.
    const auto binds = [&] {
        while (monitor.waitForReadyRead(200))
            seen += monitor.readAllStandardOutput();
        seen += monitor.readAllStandardOutput();
        return seen.count("member=BindShortcuts");
    };
    ASSERT_TRUE(waitUntil(
        [&] {
            runCommand(QStringLiteral("dbus-send"),
                       { QStringLiteral("--session"), QStringLiteral("--print-reply"),
                         QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/"),
                         QStringLiteral("org.freedesktop.DBus.Peer.Ping") });
            binds();
            return seen.contains("member=Ping");
        },
        10000))
        << "dbus-monitor did not start: " << monitor.readAllStandardError().toStdString();

    int before = 0;
    for (const char *start : { "first start", "second start" }) {
        SCOPED_TRACE(start);
        TarveloProcess program;
        ASSERT_TRUE(startShown(program, { fixturePath(QStringLiteral("cbr.mp3")) }));
        ASSERT_TRUE(
            waitUntil([] { return !componentsHolding(QStringLiteral("stop")).isEmpty(); }, 10000));
        ASSERT_TRUE(pressShortcut(QStringLiteral("play-pause")));
        EXPECT_TRUE(waitUntil([] { return sinkInputs().size() == 1; }, 5000)) << "play-pause";
        EXPECT_LE(binds() - before, 1) << "the portal is asked at most once a start";
        before = binds();
        program.process().kill();
        program.waitForExit(5000);
    }
    EXPECT_LE(binds(), 1) << "the second start bound the keys again";
    monitor.terminate();
    monitor.waitForFinished(5000);
}

// ---- a tray host that comes after the program ----

// Autostart often runs the program before the panel. Until a host is there, minimising is
// ordinary; once the host comes (plasmashell, or GNOME's AppIndicator extension switched
// on), the program's item is registered with its menu, and the window hides to it.
TEST(LateHost, AHostThatComesAfterTheProgramGetsTheItem)
{
    TARVELO_REQUIRE_DESKTOP();
    const QString startHost = qEnvironmentVariable("TARVELO_SHELL_START_HOST");
    if (startHost.isEmpty())
        GTEST_SKIP() << "needs a shell started with TARVELO_SHELL_HOST=late: ctest starts one "
                        "(tests/desktop/on-own-desktop.sh)";
    TarveloProcess program;
    const auto window = qEnvironmentVariable("TARVELO_SHELL").startsWith(QLatin1String("gnome"))
                            ? startPastTheWarning(program)
                            : startShown(program);
    ASSERT_TRUE(window);
    ASSERT_FALSE(hostRegistered());

    xdotool({ QStringLiteral("windowminimize"), *window });
    ASSERT_TRUE(waitUntil([&] { return wmState(*window) == QLatin1String("Iconic"); }, 5000))
        << "with no host, minimising is ordinary: state " << wmState(*window).toStdString();
    xdotool({ QStringLiteral("windowactivate"), *window });
    ASSERT_TRUE(waitUntil([&] { return viewable(*window); }, 5000));

    QProcess host;
    host.setProcessChannelMode(QProcess::ForwardedChannels);
    host.start(startHost, {});
    ASSERT_TRUE(waitUntil([] { return hostRegistered(); }, 30000)) << "the host did not come";
    QString menuPath;
    std::string failure;
    const auto item = waitForItemWithMenu(program.process().processId(), menuPath, failure);
    ASSERT_TRUE(item) << failure;
    EXPECT_TRUE(minimise(*window)) << "the window did not hide to the item";
    ASSERT_TRUE(activateItem(*item));
    EXPECT_TRUE(waitUntil([&] { return viewable(*window); }, 5000));
    host.terminate();
    host.waitForFinished(5000);
}

} // namespace
} // namespace tarvelo::testing
