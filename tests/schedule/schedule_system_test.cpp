// The real program on the virtual desktop: the schedule window opened with its button, a
// period typed in a few seconds ahead, the schedule started; its start plays a track within
// its second, its end fades the sink volume, stops the stream and puts the volume back.
// Everything is seen from outside: xdotool, xwininfo, xprop and pactl.
#include "programdriver.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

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

// What pactl showed between two moments (ms since the epoch).
struct Sample
{
    qint64 before = 0;
    qint64 after = 0;
    int streams = 0;
    int volume = -1;
};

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

    // Watch the streams and the sink volume until two seconds after the end.
    QList<Sample> samples;
    const qint64 fromMs = from.toMSecsSinceEpoch();
    const qint64 toMs = to.toMSecsSinceEpoch();
    ASSERT_GT(fromMs - QDateTime::currentMSecsSinceEpoch(), 500) << "typing took too long";
    // A recording of the sink from before the start until before the end hears the track.
    std::optional<Recording> recording(std::in_place);
    ASSERT_TRUE(recording->started());
    std::optional<SoundReport> heard;
    while (QDateTime::currentMSecsSinceEpoch() < toMs + 2500) {
        if (recording && QDateTime::currentMSecsSinceEpoch() > toMs - 500) {
            heard = recording->stop();
            recording.reset();
        }
        Sample s;
        s.before = QDateTime::currentMSecsSinceEpoch();
        s.streams = sinkInputCount();
        s.volume = sinkVolume();
        s.after = QDateTime::currentMSecsSinceEpoch();
        samples.append(s);
        QThread::msleep(10);
    }

    QString trace;
    for (const Sample &s : samples)
        if (s.before >= fromMs - 200 && (s.before <= fromMs + 1200 || s.before >= toMs - 200))
            trace +=
                QStringLiteral("%1:%2/%3 ").arg(s.before - fromMs).arg(s.streams).arg(s.volume);
    const auto first = [&](const std::function<bool(const Sample &)> &p) -> const Sample * {
        for (const Sample &s : samples)
            if (p(s))
                return &s;
        return nullptr;
    };
    ASSERT_TRUE(heard);
    EXPECT_GT(heard->soundSeconds, 1.5) << *heard;
    // The start: a stream within the period's own second. It was seen after the second
    // began, and the sampling before it had begun within the second.
    const Sample *started = first([](const Sample &s) { return s.streams > 0; });
    ASSERT_TRUE(started) << trace.toStdString();
    EXPECT_GE(started->after, fromMs) << trace.toStdString();
    EXPECT_LT(started->before, fromMs + 1000) << trace.toStdString();
    // The end: within its second the volume steps down; the stream then goes away and the
    // level returns.
    const Sample *fading = first([&](const Sample &s) {
        return s.before >= fromMs && s.volume >= 0 && s.volume < kLevel - 9;
    });
    ASSERT_TRUE(fading) << trace.toStdString();
    EXPECT_GE(fading->after, toMs) << trace.toStdString();
    EXPECT_LT(fading->before, toMs + 1000) << trace.toStdString();
    // The levels the fade went through, down to silence.
    QList<int> levels;
    for (const Sample *s = fading; s != samples.cend(); ++s) {
        if (levels.isEmpty() || levels.last() != s->volume)
            levels << s->volume;
        if (s->volume == 0)
            break;
    }
    EXPECT_GE(levels.size(), 4) << trace.toStdString();
    EXPECT_EQ(levels.value(levels.size() - 1, -1), 0) << trace.toStdString();
    EXPECT_TRUE(std::is_sorted(levels.cbegin(), levels.cend(), std::greater<int>()))
        << trace.toStdString();
    const Sample &last = samples.last();
    const auto streamsAfterTheStop =
        std::count_if(samples.cbegin(), samples.cend(),
                      [&](const Sample &s) { return s.before > toMs + 1500 && s.streams > 0; });
    EXPECT_EQ(streamsAfterTheStop, 0) << "the stop holds " << trace.toStdString();
    EXPECT_NEAR(last.volume, kLevel, 9) << trace.toStdString();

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
