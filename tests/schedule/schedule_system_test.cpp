// The real program on the virtual desktop: the schedule window opened with its button, a
// period typed in a few seconds ahead, the schedule started; its start plays a track within
// its second, its end fades the sink volume, stops the stream and puts the volume back.
// Everything is seen from outside: xdotool, xwininfo, xprop, pactl and the sound server's
// change notifications.
#include "programdriver.h"

#include <QDateTime>
#include <QProcess>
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

// Follows the streams and the sink volume from now until two seconds and a half after a
// period's end, and checks that its start played a track within its second and its end faded
// the volume within its own, stopped the stream and put the volume back to kLevel.
void expectStartAndEnd(qint64 fromMs, qint64 toMs)
{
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
}

// A period from a few seconds ahead, four seconds long, as --period gives it.
struct AheadPeriod
{
    QDateTime from;
    QDateTime to;
    QString argument() const
    {
        return from.toString(QStringLiteral("H:mm:ss")) + QLatin1Char('-') +
               to.toString(QStringLiteral("H:mm:ss"));
    }
};
AheadPeriod periodAhead(int seconds)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime from = now.addSecs(seconds).addMSecs(-now.time().msec());
    return { from, from.addSecs(4) };
}

TEST(ScheduleSystem, APeriodTypedInStartsAndEndsPlaybackOnTime)
{
    TARVELO_REQUIRE_DESKTOP();
    const Tones tones { { QStringLiteral("low"), 440, 30 }, { QStringLiteral("high"), 660, 30 } };
    ASSERT_TRUE(tones.made());
    resetTestSink();
    setSinkVolume(kLevel);

    // Two tracks through the add dialog, which a click on the empty list opens.
    TarveloProcess tarvelo;
    const auto main = startWithTracks(tarvelo, tones);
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

    ASSERT_GT(from.toMSecsSinceEpoch() - QDateTime::currentMSecsSinceEpoch(), 500)
        << "typing took too long";
    expectStartAndEnd(from.toMSecsSinceEpoch(), to.toMSecsSinceEpoch());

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

namespace tarvelo::testing {
namespace {

// At login: `tarvelo --period FROM-TO --start-schedule FILE` in an autostart entry. The
// period plays without a hand on the program, its window hidden.
TEST(ScheduleSystem, APeriodOnTheCommandLineStartsAndEndsPlayback)
{
    TARVELO_REQUIRE_DESKTOP();
    const Tones tones { { QStringLiteral("low"), 440, 30 } };
    ASSERT_TRUE(tones.made());
    resetTestSink();
    setSinkVolume(kLevel);

    const AheadPeriod period = periodAhead(5);
    TarveloProcess tarvelo;
    tarvelo.start({ QStringLiteral("--period"), period.argument(),
                    QStringLiteral("--start-schedule"),
                    tones.filePath(QStringLiteral("low.mp3")) });
    ASSERT_TRUE(waitForWindow(QStringLiteral("Tarvelo"), 10000));
    EXPECT_FALSE(findWindowOfSize(374, 213)) << "the schedule window shows";
    EXPECT_EQ(warningsShown(), 0);
    ASSERT_GT(period.from.toMSecsSinceEpoch() - QDateTime::currentMSecsSinceEpoch(), 500)
        << "the program took too long to start";
    expectStartAndEnd(period.from.toMSecsSinceEpoch(), period.to.toMSecsSinceEpoch());
    EXPECT_FALSE(findWindowOfSize(374, 213)) << "the schedule window shows";
}

// A second copy started with a schedule hands it to the running one, and ends.
TEST(ScheduleSystem, ASecondCopyHandsItsScheduleOver)
{
    TARVELO_REQUIRE_DESKTOP();
    const Tones tones { { QStringLiteral("low"), 440, 30 } };
    ASSERT_TRUE(tones.made());
    resetTestSink();
    setSinkVolume(kLevel);

    // The first copy has two periods of its own, not started; the second of them would
    // start before the handed-over one if it stayed.
    const AheadPeriod far = periodAhead(12 * 3600);
    const AheadPeriod own = periodAhead(4);
    TarveloProcess first;
    first.start({ QStringLiteral("--period"), far.argument(), QStringLiteral("--period"),
                  own.argument(), tones.filePath(QStringLiteral("low.mp3")) });
    ASSERT_TRUE(waitForWindow(QStringLiteral("Tarvelo"), 10000));
    ASSERT_TRUE(waitUntil([] { return !playbackStatus(2000).isEmpty(); }, 10000))
        << "the first copy is not on the session bus";

    // The handed-over period replaces both rows.
    const AheadPeriod period = periodAhead(4);
    TarveloProcess second;
    second.start(
        { QStringLiteral("--period"), period.argument(), QStringLiteral("--start-schedule") });
    ASSERT_TRUE(second.waitForExit(10000)) << "the second copy stayed";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_GT(period.from.toMSecsSinceEpoch() - QDateTime::currentMSecsSinceEpoch(), 500)
        << "the hand-over took too long";
    EXPECT_TRUE(sinkInputs().isEmpty());
    expectStartAndEnd(period.from.toMSecsSinceEpoch(), period.to.toMSecsSinceEpoch());
    EXPECT_EQ(first.process().state(), QProcess::Running);
}

// A bad --period is answered on stderr with exit code 2 before anything starts, with or
// without a display.
TEST(ScheduleSystem, ABadPeriodEndsWithCodeTwoAndStartsNothing)
{
    TARVELO_REQUIRE_DESKTOP();
    struct Case
    {
        const char *what;
        QStringList args;
        const char *stderrHas;
    };
    QStringList six;
    for (int h = 1; h <= 6; ++h)
        six << QStringLiteral("--period") << QStringLiteral("%1:00-%1:30").arg(h);
    const Case cases[] = {
        { "an hour out of range",
          { QStringLiteral("--period"), QStringLiteral("7:00-24:00"),
            QStringLiteral("--start-schedule") },
          "--period 7:00-24:00: the hour 24 is out of range (0 to 23)" },
        { "a second out of range",
          { QStringLiteral("--period=7:00:60-8:00") },
          "--period 7:00:60-8:00: the second 60" },
        { "a missing part",
          { QStringLiteral("--period"), QStringLiteral("7:00") },
          "--period 7:00: FROM-TO must be" },
        { "a sixth period", six, "--period 6:00-6:30: more than 5 periods" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool withDisplay : { true, false }) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            if (!withDisplay)
                env.remove(QStringLiteral("DISPLAY"));
            p.setProcessEnvironment(env);
            p.start(QStringLiteral(TARVELO_BINARY), c.args);
            ASSERT_TRUE(p.waitForFinished(3000)) << "it started";
            const QString err = QString::fromLocal8Bit(p.readAllStandardError());
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p.exitCode(), 2);
            EXPECT_TRUE(err.contains(QLatin1String(c.stderrHas))) << err.toStdString();
            EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
        }
    }
    EXPECT_FALSE(findWindow(QStringLiteral("Tarvelo")));
}

} // namespace
} // namespace tarvelo::testing
