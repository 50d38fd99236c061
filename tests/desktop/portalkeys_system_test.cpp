// The real program on a Wayland session's terms: the session type says Wayland, and the
// session bus is one of the test's own, where a fake desktop portal offers global shortcuts,
// KDE Plasma's real one does, or nothing does. The program's sound and windows are checked
// from outside, as elsewhere.

#include "fakeportal.h"
#include "kdeportal.h"
#include "otherclient.h"
#include "programdriver.h"

#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace tarvelo::testing {
namespace {

TEST(WaylandHotkeys, ThePortalsShortcutsPlaySwitchAndStopWhileTheWindowIsHidden)
{
    TARVELO_REQUIRE_DESKTOP();
    const Tones tones { { QStringLiteral("low"), 440, 20 }, { QStringLiteral("high"), 660, 20 } };
    ASSERT_TRUE(tones.made());
    setSinkVolume(65536);
    PrivateBus bus;
    ASSERT_TRUE(bus.ok());
    FakePortal portal(bus.address());
    ASSERT_TRUE(portal.ok());

    TarveloProcess program;
    const auto window = startShown(program, tones.files(), waylandSession(bus));
    ASSERT_TRUE(window);
    EXPECT_EQ(warningsShown(), 0);
    EXPECT_EQ(portal.asked(), (QStringList { QStringLiteral("play-pause|播放/暂停|SHIFT+Pause"),
                                             QStringLiteral("next-track|下一曲|SHIFT+Page_Down"),
                                             QStringLiteral("previous-track|上一曲|SHIFT+Page_Up"),
                                             QStringLiteral("stop|停止|SHIFT+End") }));
    EXPECT_TRUE(shiftPauseIsFreeOnX11()) << "the keys were grabbed on X11 as well";

    runCommand(QStringLiteral("xdotool"), { QStringLiteral("windowminimize"), *window });
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto g = windowGeometry(*window);
            return g && !g->viewable;
        },
        5000));

    portal.activate(QStringLiteral("play-pause"));
    ASSERT_TRUE(waitUntil([] { return sinkInputs().size() == 1; }, 5000));
    const QString first = sinkInputs().first().index;
    EXPECT_NEAR(recordSecond().frequency, 440.0, 15.0);

    portal.activate(QStringLiteral("next-track"));
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto s = sinkInputs();
            return s.size() == 1 && s.first().index != first;
        },
        5000));
    EXPECT_NEAR(recordSecond().frequency, 660.0, 15.0) << "the next track plays";

    portal.activate(QStringLiteral("stop"));
    EXPECT_TRUE(waitUntil([] { return sinkInputs().isEmpty(); }, 5000));
}

// KDE Plasma's own portal, kglobalaccel and all, with the program started twice on the same
// settings, the first time ended by a kill as a crash would end it: each time the keys play
// and stop while the window is hidden, and no warning comes. The program lists its session's
// shortcuts at each start and never binds any, since the session holds them from its start:
// KDE's portal answers every binding by opening its shortcut settings over the program.
TEST(WaylandHotkeys, ARealPortalsKeysWorkAtEveryStartWithoutItsSettingsOpening)
{
    TARVELO_REQUIRE_DESKTOP();
    const Tones tones { { QStringLiteral("low"), 440, 20 } };
    ASSERT_TRUE(tones.made());
    PrivateBus bus(PrivateBus::Activation::InstalledServices);
    ASSERT_TRUE(bus.ok());
    KdeShortcutsPortal portal(bus.address());
    ASSERT_TRUE(portal.ok()) << portal.failure().toStdString();

    int starts = 0;
    for (const char *start : { "first start", "start after a kill" }) {
        SCOPED_TRACE(start);
        ++starts;
        TarveloProcess program;
        const auto window = startShown(program, tones.files(), waylandSession(bus));
        ASSERT_TRUE(window);
        ASSERT_TRUE(minimise(*window));
        EXPECT_EQ(warningsShown(), 0);

        // The window shows once the portal has answered the binding.
        xdotool({ QStringLiteral("key"), QStringLiteral("shift+Pause") });
        EXPECT_TRUE(waitUntil([] { return sinkInputs().size() == 1; }, 5000)) << "Shift+Pause";
        xdotool({ QStringLiteral("key"), QStringLiteral("shift+End") });
        EXPECT_TRUE(waitUntil([] { return sinkInputs().isEmpty(); }, 5000)) << "Shift+End";
        EXPECT_EQ(warningsShown(), 0);
        EXPECT_EQ(portal.calls(QStringLiteral("ListShortcuts")), starts);
        EXPECT_EQ(portal.calls(QStringLiteral("BindShortcuts")), 0);
        program.process().kill();
        program.waitForExit(5000);
    }
}

TEST(WaylandHotkeys, WithoutAPortalTheKeysAreRefusedWithOneWarning)
{
    TARVELO_REQUIRE_DESKTOP();
    PrivateBus bus;
    ASSERT_TRUE(bus.ok());

    TarveloProcess program;
    program.start({}, waylandSession(bus));
    ASSERT_TRUE(waitUntil([] { return warningsShown() > 0; }, 10000)) << "no warning";
    QThread::msleep(1000);
    EXPECT_EQ(warningsShown(), 1);
    EXPECT_TRUE(shiftPauseIsFreeOnX11()) << "the keys were grabbed on X11";
}

} // namespace
} // namespace tarvelo::testing
