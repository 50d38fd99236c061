// The tray icon's events, the tray menu, hiding to the tray and the global hotkeys, on the
// main window's real controls with the desktop's facilities replaced by doubles.

#include "app/shutdown.h"
#include "app/startup.h"
#include "desktop/hotkeys.h"
#include "desktop/tray.h"
#include "desktop/traymenu.h"
#include "guiapp.h"
#include "playback/transport.h"
#include "playback/wiring.h"
#include "playlist/playlist.h"
#include "ui/windowfade.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace tarvelo::testing {
namespace {

using desktop::kKeyEnd;
using desktop::kKeyPageDown;
using desktop::kKeyPageUp;
using desktop::kKeyPause;
using desktop::kModShift;

const QString kWarning = QStringLiteral("警告|程序启动时有快捷键注册失败，一些快捷键将失效！");
const QString kQuestion = QStringLiteral("确认退出|正在播放音乐，真的要退出吗？");

// The program as it stands after start-up and its fade-in, with two tracks.
class Desktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        loadMainWindow(app.ctx);
        app.window.raiseFirstActivation();
        ASSERT_EQ(ui::windowOpacity255(app.window), 255);
        app.state.playlist = QStringList { QStringLiteral("/m/a.mp3"), QStringLiteral("/m/b.mp3") };
        playlist::rebuildList(app.ctx);
    }
    void TearDown() override { app.window.菜单_图标右键->hide(); }

    void trayNotification(QSystemTrayIcon::ActivationReason reason)
    {
        ASSERT_TRUE(app.tray.entry());
        emit app.tray.entry()->activated(reason);
        QCoreApplication::processEvents();
    }
    void minimise()
    {
        app.window.setWindowState(app.window.windowState() | Qt::WindowMinimized);
        QCoreApplication::processEvents();
    }

    GuiApp app;
};

TEST(TrayEventType, EachNotificationHasItsType)
{
    const std::pair<QSystemTrayIcon::ActivationReason, int> cases[] = {
        { QSystemTrayIcon::Trigger, 1 }, { QSystemTrayIcon::DoubleClick, 2 },
        { QSystemTrayIcon::Context, 3 }, { QSystemTrayIcon::MiddleClick, 0 },
        { QSystemTrayIcon::Unknown, 0 },
    };
    for (const auto &[reason, type] : cases)
        EXPECT_EQ(desktop::trayEventType(reason), type) << reason;
}

TEST_F(Desktop, MinimisingHidesAndALeftClickOnTheIconBringsTheWindowBackWithoutAFade)
{
    minimise();
    EXPECT_FALSE(app.window.isVisible()) << "a minimised window leaves the taskbar";

    // A double click is a left click, a double click and a left click: type 2 does nothing.
    trayNotification(QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(app.window.isVisible());
    trayNotification(QSystemTrayIcon::MiddleClick);
    EXPECT_FALSE(app.window.isVisible());
    EXPECT_FALSE(app.window.菜单_图标右键->isVisible());

    const auto ticks = app.clock.now;
    trayNotification(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(app.window.isVisible());
    EXPECT_FALSE(app.window.isMinimized());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&app.window, 1000));
    EXPECT_EQ(ui::windowOpacity255(app.window), 255);
    EXPECT_EQ(app.clock.now, ticks) << "no fade ran";

    // Shown and not minimised, but another window active: the click activates it.
    QWidget other;
    other.show();
    other.activateWindow();
    QCoreApplication::processEvents();
    ASSERT_FALSE(app.window.isActiveWindow());
    trayNotification(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(app.window.isActiveWindow());
}

// Without a tray host nothing would lead back to a hidden window: minimising is then an
// ordinary minimise. A host that comes is followed, and a window hidden when its host goes
// away comes back as a minimised window.
TEST_F(Desktop, HidesToTheTrayOnlyWhileAHostShowsTheIcon)
{
    app.trayHost = false;
    app.tray.checkHost();
    minimise();
    EXPECT_TRUE(app.window.isVisible()) << "no host: the window keeps its taskbar entry";
    EXPECT_TRUE(app.window.isMinimized());
    desktop::showMainWindow(app.ctx);
    ASSERT_FALSE(app.window.isMinimized());

    app.trayHost = true;
    app.tray.checkHost();
    minimise();
    EXPECT_FALSE(app.window.isVisible()) << "a host came: minimising hides again";

    app.trayHost = false;
    app.tray.checkHost();
    QCoreApplication::processEvents();
    EXPECT_TRUE(app.window.isVisible()) << "the host went away: the window comes back";
    EXPECT_TRUE(app.window.isMinimized());

    // The program ending hides its window for good: a host going away then brings nothing back.
    app.trayHost = true;
    app.tray.checkHost();
    desktop::showMainWindow(app.ctx);
    minimise();
    ASSERT_FALSE(app.window.isVisible());
    app.ctx.ending = true;
    app.trayHost = false;
    app.tray.checkHost();
    EXPECT_FALSE(app.window.isVisible());
}

TEST_F(Desktop, ARightClickOpensTheTrayMenuAndTheEntryHasNoMenuOfItsOwn)
{
    ASSERT_EQ(app.tray.entry()->contextMenu(), nullptr)
        << "on an XEmbed tray Qt would open it itself, unrefreshed and elsewhere";
    minimise();
    trayNotification(QSystemTrayIcon::Context);
    EXPECT_TRUE(app.window.菜单_图标右键->isVisible());
    EXPECT_FALSE(app.window.isVisible()) << "the menu works while the window is hidden";
}

// The entry is of the kind the host shows, one at a time: an item exporting the tray menu's
// own items while a StatusNotifierItem host is registered, an XEmbed icon without a menu of
// its own while only an XEmbed tray runs, and none while neither does. Each change of host is
// followed.
TEST_F(Desktop, TheEntryIsOfTheKindTheHostShowsAndNeverTwo)
{
    const QList<QAction *> items = app.window.菜单_图标右键->actions();
    struct HostCase
    {
        const char *what;
        bool present;
        bool drawsMenu;
    };
    const HostCase hosts[] = {
        { "a StatusNotifierItem host", true, true },
        { "no host", false, false },
        { "an XEmbed tray", true, false },
        { "a StatusNotifierItem host took over", true, true },
        { "the XEmbed tray is left", true, false },
    };
    for (const HostCase &h : hosts) {
        app.trayHost = h.present;
        app.trayHostDrawsMenu = h.drawsMenu;
        app.tray.checkHost();
        const bool item = h.present && h.drawsMenu;
        const bool xembed = h.present && !h.drawsMenu;
        EXPECT_EQ(app.tray.shown(), h.present) << h.what;
        EXPECT_TRUE(app.tray.present()) << h.what;
        ASSERT_EQ(app.tray.hostMenu() != nullptr, item) << h.what;
        ASSERT_EQ(app.tray.entry() != nullptr, xembed) << h.what;
        if (item) {
            EXPECT_EQ(app.tray.hostMenu()->actions(), items) << "the same items: " << h.what;
        }
        if (xembed) {
            EXPECT_EQ(app.tray.entry()->contextMenu(), nullptr)
                << "Qt would open a menu of its own as well: " << h.what;
        }
    }
}

TEST_F(Desktop, TheFirstTrayItemNamesWhatThePlayButtonWouldDo)
{
    // Both ways the menu opens: the program's own popup, and a host that draws it.
    app.trayHostDrawsMenu = true;
    app.tray.checkHost();
    QMenu *hostMenu = app.tray.hostMenu();
    ASSERT_NE(hostMenu, nullptr);
    const std::pair<void (*)(AppContext &), const char *> steps[] = {
        { nullptr, "播放\t[Shift + Pause]" },
        { &playback::playPauseCommand, "暂停\t[Shift + Pause]" },
        { &playback::playPauseCommand, "继续\t[Shift + Pause]" },
        { &playback::playPauseCommand, "暂停\t[Shift + Pause]" },
        { &playback::stopCommand, "播放\t[Shift + Pause]" },
    };
    for (const auto &[command, caption] : steps) {
        if (command)
            command(app.ctx);
        // A host may never say when it shows the menu: the item is renamed at once.
        EXPECT_EQ(app.window.托盘_暂停->text(), QString::fromUtf8(caption)) << "at once";
        app.window.托盘_暂停->setText(QStringLiteral("stale"));
        desktop::handleTrayEvent(app.ctx, 3);
        EXPECT_EQ(app.window.托盘_暂停->text(), QString::fromUtf8(caption)) << "popup";
        app.window.菜单_图标右键->hide();
        app.window.托盘_暂停->setText(QStringLiteral("stale"));
        emit hostMenu->aboutToShow();
        EXPECT_EQ(app.window.托盘_暂停->text(), QString::fromUtf8(caption)) << "host";
    }
    // The other items keep their hints from start-up.
    EXPECT_EQ(app.window.托盘_下一曲->text(), QStringLiteral("下一曲\t[Shift + Page Down]"));
    EXPECT_EQ(app.window.托盘_上一曲->text(), QStringLiteral("上一曲\t[Shift + Page Up]"));
    EXPECT_EQ(app.window.托盘_停止->text(), QStringLiteral("停止\t[Shift + End]"));
}

TEST_F(Desktop, TheMenuOpensWithItsTopRightCornerFivePixelsLeftOfAndAboveThePointer)
{
    EXPECT_EQ(desktop::trayMenuPlace(QSize(120, 90), QPoint(700, 580)), QPoint(575, 575));

    QMenu *menu = app.window.菜单_图标右键;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QPoint pointer(screen.center());
    QCursor::setPos(pointer);
    ASSERT_EQ(QCursor::pos(), pointer);
    desktop::showTrayMenu(app.ctx);
    ASSERT_TRUE(menu->isVisible());
    const QRect g = menu->geometry();
    EXPECT_EQ(g.x() + g.width(), pointer.x() - 5);
    EXPECT_EQ(g.y(), pointer.y() - 5);
    menu->hide();

    // Near the top-left corner the menu would leave the screen: it is moved onto it.
    QCursor::setPos(screen.topLeft() + QPoint(10, 10));
    desktop::showTrayMenu(app.ctx);
    EXPECT_TRUE(screen.contains(menu->geometry())) << menu->geometry().x();
}

TEST_F(Desktop, TheItemsRunTheirCommandsAndExitAsksWhilePausedAlsoWhenHidden)
{
    app.window.托盘_下一曲->trigger();
    EXPECT_EQ(app.state.currentIndex, 2);
    EXPECT_EQ(app.player.state, 1);
    app.window.托盘_暂停->trigger();
    ASSERT_EQ(app.player.state, -1);

    minimise();
    app.dialogs.okAnswers = { false };
    app.window.托盘_退出->trigger();
    EXPECT_EQ(app.dialogs.asked(), QStringList { kQuestion });
    EXPECT_TRUE(app.tray.present());
    EXPECT_FALSE(app.ctx.ending);
    EXPECT_EQ(app.player.state, -1);

    app.dialogs.okAnswers = { true };
    app.window.托盘_退出->trigger();
    EXPECT_EQ(app.dialogs.asked().size(), 2);
    EXPECT_FALSE(app.tray.present());
    EXPECT_TRUE(app.ctx.ending);
    EXPECT_EQ(ui::windowOpacity255(app.window), 0) << "the fade ran, unseen";
}

TEST(Hotkeys, IdsComeInOrderARefusalUsesItsIdUpAndOneWarningFollows)
{
    struct Case
    {
        const char *what;
        QList<int> held; // keys that another program holds with Shift
        std::array<qint32, 4> ids;
    };
    const Case cases[] = {
        { "all free", {}, { 33001, 33002, 33003, 33004 } },
        { "Shift+Pause held", { kKeyPause }, { 0, 33002, 33003, 33004 } },
        { "two held", { kKeyPageDown, kKeyEnd }, { 33001, 0, 33003, 0 } },
        { "all held (a second copy)",
          { kKeyPause, kKeyPageDown, kKeyPageUp, kKeyEnd },
          { 0, 0, 0, 0 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GuiApp app;
        for (int key : c.held)
            app.keys.heldElsewhere.append({ kModShift, key });
        initMainWindow(app.ctx);
        EXPECT_EQ(app.state.hotkeyIds, c.ids);
        EXPECT_EQ(app.hotkeys.highestId(), 33004);
        EXPECT_EQ(app.dialogs.warned(),
                  c.held.isEmpty() ? QStringList() : QStringList { kWarning });
        // Tips and hints are there whether or not the keys were had.
        EXPECT_EQ(app.window.按钮_播放->toolTip(), QStringLiteral("Shift + Pause"));
        EXPECT_EQ(app.window.托盘_停止->text(), QStringLiteral("停止\t[Shift + End]"));
    }
}

TEST(Hotkeys, WithoutAFacilityEveryRegistrationIsRefused)
{
    GuiApp app;
    app.ctx.hotkeys = nullptr;
    initMainWindow(app.ctx);
    EXPECT_EQ(app.state.hotkeyIds, (std::array<qint32, 4> { 0, 0, 0, 0 }));
    EXPECT_EQ(app.dialogs.warned(), QStringList { kWarning });
}

TEST(Hotkeys, TooltipsShowAlsoWhileTheWindowIsNotActive)
{
    GuiApp app;
    desktop::attachHotkeyHints(app.ctx);
    EXPECT_TRUE(app.window.testAttribute(Qt::WA_AlwaysShowToolTips));
    const std::pair<QPushButton *, const char *> tips[] = {
        { app.window.按钮_播放, "Shift + Pause" },
        { app.window.按钮_下一曲, "Shift + Page Down" },
        { app.window.按钮_上一曲, "Shift + Page Up" },
        { app.window.按钮_停止, "Shift + End" },
    };
    for (const auto &[button, tip] : tips)
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(tip)) << button->objectName().toStdString();
}

TEST_F(Desktop, APressRunsItsCommandAtOnceEvenWhileHiddenAndRepeatsWithTheKey)
{
    minimise();
    // No event loop between press and check: the command has run when the press returns.
    app.keys.press(kModShift, kKeyPause);
    EXPECT_EQ(app.player.state, 1);
    EXPECT_EQ(app.state.currentIndex, 1);

    // Held down: each repeat is a press, and each runs the command.
    for (int expected : { 2, 1, 2 }) {
        app.keys.press(kModShift, kKeyPageDown);
        EXPECT_EQ(app.state.currentIndex, expected);
    }
    app.keys.press(kModShift, kKeyPageUp);
    EXPECT_EQ(app.state.currentIndex, 1);

    app.keys.press(kModShift, kKeyEnd);
    EXPECT_EQ(app.player.state, 0);
    EXPECT_EQ(app.window.按钮_播放->text(), QStringLiteral("播放"));
    EXPECT_FALSE(app.window.isVisible());
}

TEST_F(Desktop, OnlyIdsTheFacilityHandedOutAreDelivered)
{
    app.player.log.clear();
    for (int id : { 33000, 33005, 0, -1 })
        app.keys.pressed(id);
    EXPECT_TRUE(app.player.log.isEmpty());
    app.keys.pressed(33004);
    EXPECT_EQ(app.player.log, QStringList { QStringLiteral("StopPlayback") });
}

} // namespace
} // namespace tarvelo::testing
