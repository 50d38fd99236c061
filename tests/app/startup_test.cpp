#include "app/startup.h"
#include "guiapp.h"
#include "services/clock.h"
#include "ui/playlistbox.h"
#include "ui/windowfade.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>

#include <gtest/gtest.h>

namespace tarvelo {
namespace {

using testing::GuiApp;

// Each start-up step has an effect that is absent before it and present after it, so
// running the steps one by one shows both that each does its work and that they come in
// the right order. Steps whose subsystem adds nothing visible here have no check.
TEST(Startup, StepsRunInOrderEachWithItsEffect)
{
    GuiApp app;
    app.mixer.volume[0] = 30000;
    app.mixer.volume[1] = 40000;
    const playback::RandomSource unseeded;

    using Check = std::function<bool()>;
    const std::vector<std::pair<std::string, Check>> expected = {
        { "bind drop target", [&] { return app.window.列表框->acceptDrops(); } },
        { "register hotkeys",
          [&] {
              return app.state.hotkeyIds == std::array<qint32, 4> { 33001, 33002, 33003, 33004 };
          } },
        { "hotkey hints",
          [&] {
              return app.window.按钮_停止->toolTip() == QStringLiteral("Shift + End") &&
                     app.window.托盘_暂停->text() == QStringLiteral("暂停\t[Shift + Pause]");
          } },
        { "skin",
          [&] {
              return QApplication::palette().color(QPalette::Highlight) == QColor(147, 160, 112);
          } },
        { "seed random",
          [&] {
              playback::RandomSource a = app.random, b = unseeded;
              return a.next() != b.next();
          } },
        { "mixer line and saved volume",
          // One variable for both channels: the right channel's level is what stays.
          [&] {
              return app.mixer.open && app.state.savedVolume == 40000 && app.state.fadeStep == 4000;
          } },
        { "current track", [&] { return app.state.currentIndex == 1; } },
        { "tray icon",
          [&] { return app.tray.present() && app.tray.tip() == QStringLiteral("Tarvelo"); } },
        { "opacity 0", [&] { return ui::windowOpacity255(app.window) == 0; } },
        // Every key was free: nothing to warn of (the refusals are the desktop tests' part).
        { "hotkey warning", nullptr },
        { "client height",
          [&] { return app.window.height() == 267 && app.window.width() == 244; } },
    };

    const auto steps = startupSteps();
    ASSERT_EQ(steps.size(), expected.size());
    for (size_t i = 0; i < steps.size(); ++i) {
        ASSERT_EQ(steps[i].name, expected[i].first);
        const Check &effect = expected[i].second;
        if (effect) {
            EXPECT_FALSE(effect()) << "before step " << steps[i].name;
        }
        steps[i].run(app.ctx);
        if (effect) {
            EXPECT_TRUE(effect()) << "after step " << steps[i].name;
        }
    }
    EXPECT_TRUE(app.dialogs.warned().isEmpty());
    EXPECT_TRUE(app.dialogs.asked().isEmpty());
}

TEST(Startup, NoMixerLeavesSavedVolumeAtZero)
{
    GuiApp app;
    app.mixer.available = false;
    initMainWindow(app.ctx);
    EXPECT_EQ(app.state.savedVolume, 0);
    EXPECT_EQ(app.state.fadeStep, 0);
    EXPECT_EQ(app.state.currentIndex, 1);
}

TEST(WindowFade, RampsInFiftyOneStepsOfFive)
{
    QWidget w;
    QList<int> in, out;
    for (int i = 1; i <= 51; ++i) {
        in << 5 * i;
        out << 255 - 5 * i;
    }
    // The window's opacity, noted whenever the fade reads the tick count.
    QList<int> seen;
    testing::FakeClock clock;
    clock.onTickRead = [&] {
        const int o = ui::windowOpacity255(w);
        if (seen.isEmpty() || seen.last() != o)
            seen << o;
    };
    ui::setWindowOpacity255(w, 0);
    ui::fadeInWindow(w, clock);
    EXPECT_EQ(seen, in);
    seen.clear();
    ui::fadeOutWindow(w, clock);
    EXPECT_EQ(seen, out);
    EXPECT_EQ(ui::windowOpacity255(w), 0);
}

TEST(WindowFade, OpacityOutsideTheRangeCountsAsOpaque)
{
    QWidget w;
    for (int value : { -1, 256, 100000 }) {
        ui::setWindowOpacity255(w, 0);
        ui::setWindowOpacity255(w, value);
        EXPECT_EQ(ui::windowOpacity255(w), 255) << value;
    }
}

// Time moves here only when pumpEvents waits for it: returning after the tick has moved
// means it waited for that tick rather than polling.
TEST(WindowFade, PumpEventsHandlesEventsAndWaitsForTheNextTick)
{
    testing::FakeClock clock;
    QWidget w;
    bool handled = false;
    QMetaObject::invokeMethod(
        &w, [&] { handled = true; }, Qt::QueuedConnection);
    const std::int64_t t0 = clock.tickMs();
    ui::pumpEvents(1, clock);
    EXPECT_TRUE(handled);
    EXPECT_GT(clock.tickMs(), t0 + 1);
    EXPECT_EQ(clock.waits, 1) << "one wait for one tick";

    handled = false;
    QMetaObject::invokeMethod(
        &w, [&] { handled = true; }, Qt::QueuedConnection);
    ui::pumpEvents(0, clock);
    EXPECT_FALSE(handled) << "no wait at all for ms <= 0";
    EXPECT_EQ(clock.waits, 1);
    QCoreApplication::processEvents();
}

// The system's tick count moves in steps of a 64 Hz tick: every reading is a whole number
// of 15.625 ms ticks, truncated to the millisecond.
TEST(SystemClock, TickCountMovesWithA64HzTick)
{
    services::SystemClock clock;
    QList<std::int64_t> seen;
    QElapsedTimer t;
    t.start();
    while (seen.size() < 4 && t.elapsed() < 2000) {
        const std::int64_t now = clock.tickMs();
        if (seen.isEmpty() || seen.last() != now)
            seen << now;
    }
    ASSERT_GE(seen.size(), 4) << "the count did not move";
    for (const std::int64_t ms : seen) {
        const std::int64_t ticks = (ms * 64 + 999) / 1000;
        EXPECT_EQ(ticks * 1000 / 64, ms) << ms << " is no tick boundary";
    }
}

// On the real clock, pumpEvents puts the GUI thread to sleep between ticks instead of
// polling: the event dispatcher blocks in each call and wakes only a few times.
TEST(WindowFade, PumpEventsSleepsBetweenTicks)
{
    services::SystemClock clock;
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    ASSERT_NE(dispatcher, nullptr);
    int blocks = 0;
    int wakes = 0;
    const auto b =
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] { ++blocks; });
    const auto a = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] { ++wakes; });
    constexpr int kCalls = 10;
    const std::int64_t t0 = clock.tickMs();
    for (int i = 0; i < kCalls; ++i)
        ui::pumpEvents(1, clock);
    const std::int64_t t1 = clock.tickMs();
    QObject::disconnect(b);
    QObject::disconnect(a);

    EXPECT_GE(t1 - t0, (kCalls - 1) * 15) << "each call lasts until a tick";
    EXPECT_GE(blocks, kCalls) << "the thread never slept";
    // Each call wakes for its tick, and perhaps for a stray event or a timer that fired a
    // hair early; a polling loop wakes thousands of times.
    EXPECT_LE(wakes, 30 * kCalls) << "woken " << wakes << " times";
}

} // namespace
} // namespace tarvelo
