// The program in a Wayland session, through XWayland: weston on its headless backend, whose
// own window manager manages the X11 windows, with no tray host. Run on such a desktop of
// its own (on-own-desktop.sh with TARVELO_SESSION=wayland); the program's session bus is
// one of the test's own, on which no desktop portal serves.

#include "fakeportal.h"
#include "otherclient.h"
#include "programdriver.h"

#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tarvelo::testing {
namespace {

TEST(WaylandSession, TheKeysAreRefusedOnceTheWindowFadesInAndARemotePlays)
{
    TARVELO_REQUIRE_DESKTOP();
    ASSERT_EQ(qgetenv("XDG_SESSION_TYPE"), "wayland") << "not on a Wayland desktop";
    ASSERT_FALSE(qgetenv("WAYLAND_DISPLAY").isEmpty());
    const Tones tones { { QStringLiteral("low"), 440, 20 } };
    ASSERT_TRUE(tones.made());
    setSinkVolume(65536);
    PrivateBus bus;
    ASSERT_TRUE(bus.ok());
    // The remote's calls below go to the program's bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());

    TarveloProcess program;
    program.start(tones.files());
    ASSERT_TRUE(waitUntil([] { return warningsShown() > 0; }, 10000)) << "no warning";
    QThread::msleep(1000);
    EXPECT_EQ(warningsShown(), 1);
    EXPECT_TRUE(shiftPauseIsFreeOnX11()) << "the keys were grabbed on X11";

    // Once the warning is answered, the window comes and fades in.
    const QString warning = xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                      QStringLiteral("--name"), QStringLiteral("^警告$") });
    xdotool(
        { QStringLiteral("key"), QStringLiteral("--window"), warning, QStringLiteral("Return") });
    QString window;
    const FadeSeen fade = watchFadeIn(10000, &window);
    EXPECT_TRUE(fade.opaque) << "the fade never ended";
    EXPECT_GE(fade.spanMs, 500) << fade.values.size() << " values seen";
    EXPECT_TRUE(std::is_sorted(fade.values.cbegin(), fade.values.cend()))
        << ::testing::PrintToString(std::vector<qint64>(fade.values.cbegin(), fade.values.cend()));
    EXPECT_TRUE(viewable(window));
    EXPECT_EQ(warningsShown(), 0);

    callPlayer("Play");
    EXPECT_TRUE(waitUntil([] { return sinkInputs().size() == 1; }, 5000)) << "no stream";
    EXPECT_EQ(playbackStatus(), QStringLiteral("Playing"));
    EXPECT_NEAR(recordSecond().frequency, 440.0, 15.0);
}

} // namespace
} // namespace tarvelo::testing
