// The real program on the virtual desktop: the schedule window opened with its button, a
// period typed in a few seconds ahead, the schedule started; its start plays a track within
// its second, its end fades the sink volume, stops the stream and puts the volume back.
// Everything is seen from outside: xdotool, xwininfo, xprop, pactl and the sound server's
// change notifications.
#include "programdriver.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

namespace tarvelo::testing {
namespace {

void type(const QString &text)
{
    xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text });
}

void key(const QString &name)
{
    xdotool({ QStringLiteral("key"), name });
}

// The program's visible top-level window of the given size.
std::optional<QString> findWindowOfSize(int width, int height)
{
    const QStringList ids = xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                      QStringLiteral("--class"), QStringLiteral("^Tarvelo$") })
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &id : ids) {
        const auto g = windowGeometry(id.trimmed());
        if (g && g->viewable && g->width == width && g->height == height)
            return id.trimmed();
    }
    return std::nullopt;
}

QString property(const QString &window, const char *name)
{
    return runCommand(QStringLiteral("xprop"),
                      { QStringLiteral("-id"), window, QString::fromLatin1(name) })
        .out;
}

constexpr int kMainDefineX = 122;          // 按钮_定时 in the main window
constexpr int kStartX = 247, kStartY = 15; // 选择框_开始计划 in the schedule window
constexpr qint64 kOpaque = 0xFFFFFFFFLL;
constexpr int kLevel = 40000;

TEST(ScheduleSystem, APeriodTypedInStartsAndEndsPlaybackOnTime)
{
    TARVELO_REQUIRE_DESKTOP();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(makeToneMp3(dir.path(), QStringLiteral("low"), 440, 30));
    ASSERT_TRUE(makeToneMp3(dir.path(), QStringLiteral("high"), 660, 30));
    resetTestSink();
    setSinkVolume(kLevel);

    // Two tracks through the add dialog, which a click on the empty list opens.
    TarveloProcess tarvelo;
    const auto main =
        startWithTracks(tarvelo, dir.path(), QStringLiteral("\"low.mp3\" \"high.mp3\""));
    ASSERT_TRUE(main) << "the main window or the add dialog never appeared";
    ASSERT_EQ(windowOpacity(*main), std::optional<qint64>(kOpaque));
    ASSERT_EQ(sinkInputCount(), 0);

    // The schedule button: a borderless 374 x 213 panel centred on the 1365 x 768 screen,
    // kept out of the taskbar, fading in.
    clickAt(*main, kMainDefineX, kButtonY);
    std::optional<QString> panel;
    ASSERT_TRUE(waitUntil([&] { return (panel = findWindowOfSize(374, 213)).has_value(); }, 5000));
    const auto g = windowGeometry(*panel);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->x, (1365 - 374) / 2);
    EXPECT_EQ(g->y, (768 - 213) / 2);
    EXPECT_TRUE(
        property(*panel, "_NET_WM_STATE").contains(QLatin1String("_NET_WM_STATE_SKIP_TASKBAR")));
    const QString extents = property(*panel, "_NET_FRAME_EXTENTS");
    EXPECT_TRUE(extents.contains(QLatin1String("0, 0, 0, 0"))) << extents.toStdString();
    EXPECT_TRUE(waitUntil([&] { return windowOpacity(*panel) == kOpaque; }, 3000));

    // The caret is in the first from-hour box: a period starting a few seconds from now and
    // ending four seconds later, typed box by box with Tab.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime from = now.addSecs(6).addMSecs(-now.time().msec());
    const QDateTime to = from.addSecs(4);
    for (const QDateTime &t : { from, to }) {
        for (const int v : { t.time().hour(), t.time().minute(), t.time().second() }) {
            type(QString::number(v));
            key(QStringLiteral("Tab"));
        }
    }
    clickAt(*panel, kStartX, kStartY);

    // Follow the streams and the sink volume until two seconds after the end.
    const qint64 fromMs = from.toMSecsSinceEpoch();
    const qint64 toMs = to.toMSecsSinceEpoch();
    ASSERT_GT(fromMs - QDateTime::currentMSecsSinceEpoch(), 500) << "typing took too long";
    SinkWatch watch;
    ASSERT_TRUE(watch.started());
    // A recording of the sink from before the start until before the end hears the track.
    Recording recording;
    ASSERT_TRUE(recording.started());
    QThread::msleep(static_cast<unsigned long>(
        std::max<qint64>(0, toMs - 500 - QDateTime::currentMSecsSinceEpoch())));
    const SoundReport heard = recording.stop();
    QThread::msleep(static_cast<unsigned long>(
        std::max<qint64>(0, toMs + 2500 - QDateTime::currentMSecsSinceEpoch())));
    const std::vector<SinkWatch::State> states = watch.states();

    std::ostringstream trace;
    trace << "from " << fromMs << ", to " << toMs << ": " << states;
    const auto firstWhere = [&](const std::function<bool(const SinkWatch::State &)> &p) {
        return std::find_if(states.cbegin(), states.cend(), p);
    };
    EXPECT_GT(heard.soundSeconds, 1.5) << heard;
    // The start: a stream within the period's own second.
    const auto started = firstWhere([](const SinkWatch::State &s) { return s.streams > 0; });
    ASSERT_NE(started, states.cend()) << trace.str();
    EXPECT_GE(started->ms, fromMs) << trace.str();
    EXPECT_LT(started->ms, fromMs + 1000) << trace.str();
    // The end: within its second the volume steps down to silence while the stream plays;
    // then the stream goes away, and only then does the level return. The track is never
    // heard louder than where the fade began.
    const auto fading = firstWhere([&](const SinkWatch::State &s) {
        return s.ms >= fromMs && s.volume >= 0 && s.volume < kLevel - 9;
    });
    ASSERT_NE(fading, states.cend()) << trace.str();
    EXPECT_GE(fading->ms, toMs) << trace.str();
    EXPECT_LT(fading->ms, toMs + 1000) << trace.str();
    QList<int> levels;
    for (auto s = fading; s != states.cend() && s->streams > 0; ++s) {
        if (levels.isEmpty() || levels.last() != s->volume)
            levels << s->volume;
        EXPECT_LE(s->volume, fading->volume) << trace.str();
    }
    EXPECT_GE(levels.size(), 4) << trace.str();
    EXPECT_EQ(levels.value(levels.size() - 1, -1), 0) << trace.str();
    EXPECT_TRUE(std::is_sorted(levels.cbegin(), levels.cend(), std::greater<int>())) << trace.str();
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back().streams, 0) << "the stop holds " << trace.str();
    EXPECT_LT(states.back().ms, toMs + 1500) << "the stop holds " << trace.str();
    EXPECT_NEAR(states.back().volume, kLevel, 9) << trace.str();

    // A click on the main window fades the panel out and hides it. The panel, centred, covers
    // the middle of the main window: the click goes to the list rows below it.
    const auto mainPlace = windowGeometry(*main);
    ASSERT_TRUE(mainPlace);
    const int panelBottom = g->y + g->height;
    const int mainBottom = mainPlace->y + mainPlace->height;
    ASSERT_LT(panelBottom + 4, mainBottom);
    clickAt(*main, kListX, (panelBottom + mainBottom) / 2 - mainPlace->y);
    EXPECT_TRUE(waitUntil([&] { return !findWindowOfSize(374, 213); }, 3000));
}

} // namespace
} // namespace tarvelo::testing
