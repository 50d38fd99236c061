// The global hotkeys of a Wayland session, through a desktop portal: a fake portal service on
// a private session bus answers as a desktop would, and the program's real start-up and
// commands run on the offscreen platform.

#include "app/startup.h"
#include "desktop/hotkeys.h"
#include "desktop/portalglobalkeys.h"
#include "fakeportal.h"
#include "guiapp.h"
#include "playlist/playlist.h"
#include "ui/windowfade.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tarvelo::testing {
namespace {

using namespace std::chrono_literals;

const QString kWarning = QStringLiteral("警告|程序启动时有快捷键注册失败，一些快捷键将失效！");
const QString kAnotherSession = QStringLiteral("/org/freedesktop/portal/desktop/session/1_1/x");

// The program started with the portal's keys and two tracks in its list.
struct PortalApp
{
    explicit PortalApp(const QStringList &portalOptions, std::chrono::milliseconds answerWait =
                                                             desktop::PortalGlobalKeys::kAnswerWait)
        : portal(bus.address(), portalOptions)
    {
        if (!bus.ok() || !portal.ok())
            return;
        keys = desktop::PortalGlobalKeys::connect(bus.connect(), answerWait);
        if (!keys)
            return;
        registry = std::make_unique<desktop::HotkeyRegistry>(*keys);
        app.ctx.hotkeys = registry.get();
        loadMainWindow(app.ctx);
        app.window.raiseFirstActivation();
        app.state.playlist = QStringList { QStringLiteral("/m/a.mp3"), QStringLiteral("/m/b.mp3") };
        playlist::rebuildList(app.ctx);
    }
    bool started() const { return registry != nullptr; }

    PrivateBus bus;
    FakePortal portal;
    GuiApp app;
    std::unique_ptr<desktop::PortalGlobalKeys> keys;
    std::unique_ptr<desktop::HotkeyRegistry> registry;
};

TEST(PortalHotkeys, TheFourAreBoundInOneRequestAndTheirActivationsRunTheirCommands)
{
    PortalApp p({});
    ASSERT_TRUE(p.started());
    GuiApp &app = p.app;
    EXPECT_EQ(app.state.hotkeyIds, (std::array<qint32, 4> { 33001, 33002, 33003, 33004 }));
    EXPECT_TRUE(app.dialogs.warned().isEmpty());
    EXPECT_EQ(p.portal.asked(),
              (QStringList { QStringLiteral("play-pause|播放/暂停|SHIFT+Pause"),
                             QStringLiteral("next-track|下一曲|SHIFT+Page_Down"),
                             QStringLiteral("previous-track|上一曲|SHIFT+Page_Up"),
                             QStringLiteral("stop|停止|SHIFT+End") }));
    EXPECT_EQ(p.portal.bindings(), 1);

    p.portal.activate(QStringLiteral("play-pause"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.player.state == 1; }, 5000));
    EXPECT_EQ(app.state.currentIndex, 1);

    // Activations of another session's shortcut, or of a name the program never bound, do
    // nothing. The bus keeps the order of the portal's signals, so once the next-track press
    // that follows them has run, they have been seen.
    p.portal.activateIn(kAnotherSession, QStringLiteral("stop"));
    p.portal.activate(QStringLiteral("volume-up"));
    p.portal.activate(QStringLiteral("next-track"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.state.currentIndex == 2; }, 5000));
    EXPECT_EQ(app.player.state, 1) << "a foreign stop ran";

    p.portal.activate(QStringLiteral("previous-track"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.state.currentIndex == 1; }, 5000));
    p.portal.activate(QStringLiteral("stop"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.player.state == 0; }, 5000));

    // The session ends with the program.
    EXPECT_FALSE(p.portal.closed());
    p.registry.reset();
    p.keys.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.portal.closed(); }, 5000));
}

// KDE's portal binds only the shortcuts given with the session, and names their entry in the
// desktop's key settings after the session's token: the four are bound, and the token is the
// same at the next start, so that the keys the user set stay the program's. The session
// holds them from its start, so nothing is bound: KDE's portal opens its shortcut settings
// at every binding.
TEST(PortalHotkeys, KdesPortalBindsTheShortcutsGivenWithTheSessionUnderOneTokenAtEveryStart)
{
    QString firstToken;
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        PortalApp p({ QStringLiteral("--bind=kde") });
        ASSERT_TRUE(p.started());
        GuiApp &app = p.app;
        EXPECT_EQ(app.state.hotkeyIds, (std::array<qint32, 4> { 33001, 33002, 33003, 33004 }));
        EXPECT_TRUE(app.dialogs.warned().isEmpty());
        EXPECT_EQ(p.portal.bindings(), 0);
        p.portal.activate(QStringLiteral("play-pause"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return app.player.state == 1; }, 5000));

        const QString token = p.portal.session().section(QLatin1Char('/'), -1);
        EXPECT_FALSE(token.isEmpty());
        if (start == 0)
            firstToken = token;
        else
            EXPECT_EQ(token, firstToken);
    }
}

// The session may hold some shortcuts from an earlier start: only the others are bound, in
// one request, and none when it holds all four. One it holds without keys is refused
// without asking again.
TEST(PortalHotkeys, OnlyTheShortcutsTheSessionLacksAreBound)
{
    const QString held = QStringLiteral("--held=");
    struct Case
    {
        const char *what;
        QStringList options;
        QStringList asked; // the names the binding asked for, when there was one
        std::array<qint32, 4> ids;
    };
    const Case cases[] = {
        { "none held",
          {},
          { QStringLiteral("play-pause"), QStringLiteral("next-track"),
            QStringLiteral("previous-track"), QStringLiteral("stop") },
          { 33001, 33002, 33003, 33004 } },
        { "two held",
          { held + QStringLiteral("play-pause"), held + QStringLiteral("stop") },
          { QStringLiteral("next-track"), QStringLiteral("previous-track") },
          { 33001, 33002, 33003, 33004 } },
        { "all held",
          { held + QStringLiteral("play-pause"), held + QStringLiteral("next-track"),
            held + QStringLiteral("previous-track"), held + QStringLiteral("stop") },
          {},
          { 33001, 33002, 33003, 33004 } },
        { "three held, the fourth refused",
          { held + QStringLiteral("play-pause"), held + QStringLiteral("next-track"),
            held + QStringLiteral("stop"), QStringLiteral("--refuse=previous-track") },
          { QStringLiteral("previous-track") },
          { 33001, 33002, 0, 33004 } },
        { "one held without keys, the rest held",
          { QStringLiteral("--held-without-keys=play-pause"), held + QStringLiteral("next-track"),
            held + QStringLiteral("previous-track"), held + QStringLiteral("stop") },
          {},
          { 0, 33002, 33003, 33004 } },
        { "one held, the binding of the rest cancelled",
          { held + QStringLiteral("stop"), QStringLiteral("--bind=cancel") },
          { QStringLiteral("play-pause"), QStringLiteral("next-track"),
            QStringLiteral("previous-track") },
          { 0, 0, 0, 33004 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PortalApp p(c.options);
        ASSERT_TRUE(p.started());
        GuiApp &app = p.app;
        EXPECT_EQ(app.state.hotkeyIds, c.ids);
        EXPECT_EQ(p.portal.bindings(), c.asked.isEmpty() ? 0 : 1);
        QStringList asked;
        for (const QString &s : p.portal.asked())
            asked << s.section(QLatin1Char('|'), 0, 0);
        EXPECT_EQ(asked.join(QLatin1Char(' ')).toStdString(),
                  c.asked.join(QLatin1Char(' ')).toStdString());
        const bool allBound = std::find(c.ids.begin(), c.ids.end(), 0) == c.ids.end();
        EXPECT_EQ(app.dialogs.warned(), allBound ? QStringList() : QStringList { kWarning });
        EXPECT_FALSE(p.portal.closed());

        // A held shortcut works like a bound one.
        app.player.log.clear();
        p.portal.activate(QStringLiteral("stop"));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return app.player.log.contains(QStringLiteral("StopPlayback")); }, 5000));
    }
}

TEST(PortalHotkeys, WhatThePortalRefusesIsZeroWithOneWarning)
{
    struct Case
    {
        const char *what;
        QStringList options;
        std::array<qint32, 4> ids;
        bool sessionClosed;
    };
    const Case cases[] = {
        { "the user leaves one out",
          { QStringLiteral("--refuse=play-pause") },
          { 0, 33002, 33003, 33004 },
          false },
        { "the user leaves all out",
          { QStringLiteral("--refuse=play-pause"), QStringLiteral("--refuse=next-track"),
            QStringLiteral("--refuse=previous-track"), QStringLiteral("--refuse=stop") },
          { 0, 0, 0, 0 },
          true },
        { "the user cancels", { QStringLiteral("--bind=cancel") }, { 0, 0, 0, 0 }, true },
        { "no answer comes", { QStringLiteral("--bind=silent") }, { 0, 0, 0, 0 }, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PortalApp p(c.options, 300ms);
        ASSERT_TRUE(p.started());
        GuiApp &app = p.app;
        EXPECT_EQ(app.state.hotkeyIds, c.ids);
        EXPECT_EQ(p.registry->highestId(), 33004);
        EXPECT_EQ(app.dialogs.warned(), QStringList { kWarning });
        EXPECT_EQ(p.portal.closed(), c.sessionClosed);

        // A refused shortcut's activation runs nothing; the stop that follows it is the
        // marker that it has been seen.
        app.player.log.clear();
        p.portal.activate(QStringLiteral("play-pause"));
        p.portal.activate(QStringLiteral("stop"));
        if (c.ids[3] != 0) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !app.player.log.isEmpty(); }, 5000));
            EXPECT_EQ(app.player.log, QStringList { QStringLiteral("StopPlayback") });
        } else {
            QTest::qWait(200);
            EXPECT_TRUE(app.player.log.isEmpty());
        }
    }
}

TEST(PortalHotkeys, WithoutAPortalThatOffersGlobalShortcutsThereIsNoFacility)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.ok());
    EXPECT_FALSE(desktop::PortalGlobalKeys::connect(bus.connect())) << "no portal on the bus";
    FakePortal portal(bus.address(), { QStringLiteral("--no-global-shortcuts") });
    ASSERT_TRUE(portal.ok());
    EXPECT_FALSE(desktop::PortalGlobalKeys::connect(bus.connect()))
        << "a portal without the interface";
}

} // namespace
} // namespace tarvelo::testing
