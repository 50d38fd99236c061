// The real program on the virtual desktop and sound server: a user adds two MP3 files
// through the file dialog and drives playback with the buttons, observed through PulseAudio.

#include "programdriver.h"

#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace tarvelo::testing {
namespace {

// Seconds of audible sound the sink plays during about a second.
double recordedSound()
{
    return recordSecond().soundSeconds;
}

// Clicks the play button and follows the sink until `uncorked` streams play uncorked at the
// level of 40000; `states` gets what the watch saw, and `sinkFirst` whether, by the server's
// order of events, the sink changed before the stream did. False when the watch could not
// start or that state did not come.
bool clickPlayAndFollow(const QString &window, int uncorked, std::vector<SinkWatch::State> &states,
                        bool *sinkFirst = nullptr)
{
    SinkWatch watch;
    if (!watch.started())
        return false;
    clickAt(window, kPlayX, kButtonY);
    const bool settled = waitUntil(
        [&] {
            const auto s = watch.states();
            return !s.empty() && s.back().uncorked == uncorked && s.back().volume == 40000;
        },
        3000);
    states = watch.states();
    if (sinkFirst)
        *sinkFirst = watch.sinkChangedBeforeTheStreams();
    return settled;
}

TEST(PlaybackSystem, PlayPauseResumeNextPreviousStop)
{
    TARVELO_REQUIRE_DESKTOP();
    const Tones tones { { QStringLiteral("low"), 440, 20 }, { QStringLiteral("high"), 660, 20 } };
    ASSERT_TRUE(tones.made());
    setSinkVolume(40000);

    TarveloProcess tarvelo;
    const auto window = startWithTracks(tarvelo, tones);
    ASSERT_TRUE(window);

    // Play: one stream, and it sounds.
    clickAt(*window, kPlayX, kButtonY);
    ASSERT_TRUE(waitUntil([] { return sinkInputs().size() == 1; }, 5000));
    const QString first = sinkInputs().first().index;
    EXPECT_GT(recordedSound(), 0.5);

    // Pause: the sink volume steps down to silence over about a second while the stream
    // plays; the stream is corked, and only then does the volume come back.
    {
        std::vector<SinkWatch::State> states;
        ASSERT_TRUE(clickPlayAndFollow(*window, 0, states)) << states;
        QList<int> down;
        for (const SinkWatch::State &s : states)
            if (s.uncorked > 0 && (down.isEmpty() || down.last() != s.volume))
                down << s.volume;
        EXPECT_GE(down.size(), 5) << states;
        EXPECT_TRUE(std::is_sorted(down.cbegin(), down.cend(), std::greater<int>())) << states;
        EXPECT_EQ(down.value(down.size() - 1, -1), 0) << states;
        EXPECT_EQ(states.back().streams, 1) << states;
    }
    ASSERT_EQ(sinkInputs().size(), 1);
    EXPECT_TRUE(sinkInputs().first().corked);

    // Resume: to silence, the stream uncorked, then up in steps to the level of the pause.
    // The level of the pause is never heard: by the server's order of events the sink's
    // level changes before the stream is uncorked. (The levels the watch reads after each
    // event may come later than the event: PipeWire's pulse server tells of the uncork after
    // the fade's first step has been written.)
    {
        std::vector<SinkWatch::State> states;
        bool sinkFirst = false;
        ASSERT_TRUE(clickPlayAndFollow(*window, 1, states, &sinkFirst)) << states;
        EXPECT_TRUE(sinkFirst) << "the stream was uncorked at the level of the pause: " << states;
        const auto resumed = std::find_if(states.cbegin(), states.cend(),
                                          [](const SinkWatch::State &s) { return s.uncorked > 0; });
        ASSERT_NE(resumed, states.cend()) << states;
        QList<int> up;
        for (auto s = resumed; s != states.cend(); ++s)
            if (up.isEmpty() || up.last() != s->volume)
                up << s->volume;
        EXPECT_GE(up.value(0, -1), 0) << states;
        EXPECT_LT(up.value(0, -1), 40000) << states;
        EXPECT_GE(up.size(), 5) << states;
        EXPECT_TRUE(std::is_sorted(up.cbegin(), up.cend())) << states;
    }
    ASSERT_TRUE(
        waitUntil([] { return sinkInputs().size() == 1 && !sinkInputs().first().corked; }, 3000));

    // Next and previous: each a new stream that plays.
    QString last = first;
    for (const int x : { kNextX, kPreviousX }) {
        SCOPED_TRACE(x);
        clickAt(*window, x, kButtonY);
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto s = sinkInputs();
                return s.size() == 1 && s.first().index != last && !s.first().corked;
            },
            5000));
        last = sinkInputs().first().index;
        EXPECT_GT(recordedSound(), 0.5);
    }

    // Closing while playing asks first, in a box whose shown title is the program's text;
    // Cancel keeps the window, opaque, and the track playing.
    xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), *window });
    xdotool({ QStringLiteral("key"), QStringLiteral("alt+F4") });
    const auto question = waitForWindow(QStringLiteral("确认退出"), 10000);
    ASSERT_TRUE(question) << "no box titled exactly 确认退出";
    xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), *question });
    xdotool({ QStringLiteral("key"), QStringLiteral("Escape") });
    ASSERT_TRUE(waitUntil([] { return !findWindow(QStringLiteral("确认退出")); }, 5000));
    EXPECT_FALSE(tarvelo.waitForExit(300));
    EXPECT_EQ(windowOpacity(*window), std::optional<qint64>(0xFFFFFFFFLL));
    EXPECT_EQ(sinkInputs().size(), 1);

    // Stop: the stream goes away.
    clickAt(*window, kStopX, kButtonY);
    EXPECT_TRUE(waitUntil([] { return sinkInputs().isEmpty(); }, 5000));
}

// Two threads that keep both cores busy while they live, as a loaded machine does.
class BusyCores
{
public:
    BusyCores()
    {
        for (int i = 0; i < 2; ++i)
            threads_.emplace_back([this] {
                volatile unsigned long n = 0;
                while (busy_.load(std::memory_order_relaxed))
                    n = n + 1;
            });
    }
    ~BusyCores()
    {
        busy_ = false;
        for (std::thread &t : threads_)
            t.join();
    }

private:
    std::atomic<bool> busy_ { true };
    std::vector<std::thread> threads_;
};

// The first play of a fresh program starts track 1 and keeps playing it: the same stream,
// at the first track's pitch, seconds later, on a busy machine. (A stream that underran at
// its start used to swallow the whole track, end it early and move on to track 2.)
TEST(PlaybackSystem, TheFirstPlayOfAFreshProgramPlaysTrackOne)
{
    TARVELO_REQUIRE_DESKTOP();
    const Tones tones { { QStringLiteral("one"), 440, 30 }, { QStringLiteral("two"), 880, 30 } };
    ASSERT_TRUE(tones.made());
    setSinkVolume(65536);

    for (int run = 0; run < 6; ++run) {
        SCOPED_TRACE(run);
        TarveloProcess tarvelo;
        const auto window = startWithTracks(tarvelo, tones);
        ASSERT_TRUE(window);
        BusyCores load;
        clickAt(*window, kPlayX, kButtonY);
        ASSERT_TRUE(waitUntil([] { return sinkInputs().size() == 1; }, 5000));
        const QString stream = sinkInputs().first().index;
        QThread::msleep(4000);
        const auto now = sinkInputs();
        ASSERT_EQ(now.size(), 1);
        EXPECT_EQ(now.first().index.toStdString(), stream.toStdString())
            << "the first stream was replaced";
        const SoundReport sound = recordSecond();
        EXPECT_NEAR(sound.frequency, 440.0, 15.0) << sound;
    }
}

// The progress slider's value as the accessibility tree shows it; -1 when it is not found.
int progressValue()
{
    bool ok = false;
    const int value = treeNode(QStringLiteral("slider")).value(4).toInt(&ok);
    return ok ? value : -1;
}

// Two tracks cut from one recording play as one: at the first one's natural end the same
// stream goes on into the second with no hush between them, and the program follows at that
// moment: the second row is selected and the slider starts again from the beginning. A hush
// of the whole sink, the witness tone's too, is the sound server's and not counted.
TEST(PlaybackSystem, TracksCutFromOneRecordingPlayAsOne)
{
    TARVELO_REQUIRE_DESKTOP();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(
        makeSplitToneMp3s(dir.path(), QStringLiteral("first"), QStringLiteral("second"), 440, 6));
    setSinkVolume(65536);
    TarveloProcess tarvelo;
    const auto window =
        startWithTracks(tarvelo, dir.path(), QStringLiteral("\"first.mp3\" \"second.mp3\""));
    ASSERT_TRUE(window);

    clickAt(*window, kPlayX, kButtonY);
    ASSERT_TRUE(waitUntil([] { return sinkInputs().size() == 1; }, 5000));
    const QString stream = sinkInputs().first().index;
    SoundReport sound;
    {
        Recording rec(Recording::Witness::RightChannelTone);
        ASSERT_TRUE(rec.started());
        QThread::msleep(7000);
        sound = rec.stop();
    }
    const int value = progressValue();
    const auto now = sinkInputs();
    ASSERT_EQ(now.size(), 1);
    EXPECT_EQ(now.first().index.toStdString(), stream.toStdString()) << "a new stream started";
    EXPECT_EQ(sound.longestGap, 0.0) << sound;
    EXPECT_LT(sound.longestOwnHush, 0.001) << sound;

    const QString tree = accessibilityTree();
    bool secondSelected = false;
    for (const QString &line : tree.split(QLatin1Char('\n')))
        secondSelected = secondSelected || (line.contains(QLatin1String("second.mp3|")) &&
                                            line.contains(QLatin1String("selected")));
    EXPECT_TRUE(secondSelected) << tree.toStdString();
    EXPECT_GT(value, 0);
    EXPECT_LT(value, 90);
}

// A thumb held on the progress slider is not moved by the progress of the track it
// restarted, and its release seeks to where it was let go: held at about a quarter of a
// 24-second track for 1.5 s (the middle button takes the thumb under the pointer), the
// track goes on from there, not from where the progress values would have put it.
TEST(PlaybackSystem, ReleasingTheThumbSeeksWhereItWasLetGo)
{
    TARVELO_REQUIRE_DESKTOP();
    const Tones tones { { QStringLiteral("long"), 440, 24 } };
    ASSERT_TRUE(tones.made());
    TarveloProcess tarvelo;
    const auto window = startWithTracks(tarvelo, tones);
    ASSERT_TRUE(window);
    clickAt(*window, kPlayX, kButtonY);
    ASSERT_TRUE(waitUntil([] { return sinkInputs().size() == 1; }, 5000));
    QThread::msleep(1000);

    // The slider spans x -7 .. 253 of the client area, at y 22 .. 47.
    xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), *window,
              QStringLiteral("58"), QStringLiteral("34") });
    xdotool({ QStringLiteral("mousedown"), QStringLiteral("2") });
    QThread::msleep(300);
    const int held = progressValue();
    QThread::msleep(1200);
    EXPECT_EQ(progressValue(), held) << "the held thumb moved";
    xdotool({ QStringLiteral("mouseup"), QStringLiteral("2") });
    EXPECT_GE(held, 20);
    EXPECT_LE(held, 30);
    // Half a second after the release the track plays on from where it was let go: at most
    // a few percent further (decoder-side progress used to put it about ten further).
    QThread::msleep(500);
    const int after = progressValue();
    EXPECT_GE(after, held);
    EXPECT_LE(after, held + 3);
}

// Pausing corks the one stream of the track every time, and the button then offers "继续";
// resuming uncorks the same stream. The accessibility tree is read all the while, as a
// screen reader does.
TEST(PlaybackSystem, PausingAgainAndAgainCorksTheSameStream)
{
    TARVELO_REQUIRE_DESKTOP();
    const Tones tones { { QStringLiteral("one"), 440, 30 } };
    ASSERT_TRUE(tones.made());
    setSinkVolume(65536);

    TarveloProcess tarvelo;
    const auto window = startWithTracks(tarvelo, tones);
    ASSERT_TRUE(window);
    TreeReader reader;
    clickAt(*window, kPlayX, kButtonY);
    ASSERT_TRUE(waitUntil([] { return sinkInputs().size() == 1; }, 5000));
    const QString stream = sinkInputs().first().index;

    for (int pause = 0; pause < 4; ++pause) {
        SCOPED_TRACE(pause);
        clickAt(*window, kPlayX, kButtonY); // pause: a second's fade, then the cork
        ASSERT_TRUE(waitUntil([] { return playCaption() == QStringLiteral("继续"); }, 5000));
        QThread::msleep(300);
        auto now = sinkInputs();
        ASSERT_EQ(now.size(), 1);
        EXPECT_EQ(now.first().index.toStdString(), stream.toStdString()) << "the track began again";
        EXPECT_TRUE(now.first().corked);

        clickAt(*window, kPlayX, kButtonY); // resume
        ASSERT_TRUE(waitUntil([] { return playCaption() == QStringLiteral("暂停"); }, 5000));
        QThread::msleep(300);
        now = sinkInputs();
        ASSERT_EQ(now.size(), 1);
        EXPECT_EQ(now.first().index.toStdString(), stream.toStdString());
        EXPECT_FALSE(now.first().corked);
    }
}

// A root window screenshot, as the screen shows it.
QImage screenshot(const QString &path)
{
    runCommand(QStringLiteral("import"),
               { QStringLiteral("-window"), QStringLiteral("root"), path });
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// The window of the balloon: a small one of the program's at the top of the screen.
std::optional<WindowGeometry> findBalloon(const QString &mainWindow)
{
    const QString ids = xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                  QStringLiteral("--classname"), QStringLiteral("tarvelo") });
    for (const QString &id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (id == mainWindow)
            continue;
        const auto g = windowGeometry(id);
        if (g && g->viewable && g->y <= 2 && g->height < 100)
            return g;
    }
    return std::nullopt;
}

// With no compositing manager (openbox alone), the balloon is cut to its shape: outside its
// rounded corners and beside its tail the screen shows what lies beneath it, not black.
TEST(PlaybackSystem, TheBalloonShowsWhatLiesBeneathItWithoutACompositor)
{
    TARVELO_REQUIRE_DESKTOP();
    const Tones tones { { QStringLiteral("tone"), 440, 20 } };
    ASSERT_TRUE(tones.made());

    TarveloProcess tarvelo;
    const auto window = startWithFiles(tarvelo, tones.files());
    ASSERT_TRUE(window);
    // The main window goes under the top centre of the screen, where the balloon shows, so
    // that what lies beneath it is not the black of the bare screen.
    xdotool({ QStringLiteral("windowmove"), QStringLiteral("--sync"), *window,
              QString::number(1365 / 2 - 122), QStringLiteral("0") });
    QThread::msleep(500);
    const QImage before = screenshot(tones.filePath(QStringLiteral("before.png")));
    ASSERT_FALSE(before.isNull()) << "no screenshot";

    clickAt(*window, kPlayX, kButtonY);
    std::optional<WindowGeometry> balloon;
    ASSERT_TRUE(waitUntil([&] { return (balloon = findBalloon(*window)).has_value(); }, 3000))
        << "no balloon";
    QThread::msleep(300);
    const QImage during = screenshot(tones.filePath(QStringLiteral("during.png")));
    ASSERT_FALSE(during.isNull());

    const int x = balloon->x, y = balloon->y, w = balloon->width, h = balloon->height;
    const int tailX = 1365 / 2;
    const QPoint outside[] = { { x, y + 14 },         { x + w - 1, y + 14 },
                               { x, y + h - 1 },      { x + w - 1, y + h - 1 },
                               { tailX - 12, y + 2 }, { tailX + 12, y + 2 } };
    int black = 0;
    for (const QPoint &p : outside) {
        EXPECT_EQ(during.pixel(p), before.pixel(p))
            << p.x() << "," << p.y() << ": " << QColor(during.pixel(p)).name().toStdString();
        black += before.pixel(p) == qRgb(0, 0, 0) ? 1 : 0;
    }
    EXPECT_LT(black, 6) << "the test sees only black beneath the balloon";
    EXPECT_EQ(during.pixel(x + w / 2, y + h / 2 + 7) & 0xFFFFFF, qRgb(255, 255, 225) & 0xFFFFFF)
        << "the balloon's own colour inside";
}

// On a GNOME-family desktop Qt puts Cancel before OK; Enter still answers OK to the close
// question, and the program ends.
TEST(PlaybackSystem, OnAGnomeDesktopEnterAnswersOkToTheCloseQuestion)
{
    TARVELO_REQUIRE_DESKTOP();
    const Tones tones { { QStringLiteral("tone"), 440, 20 } };
    ASSERT_TRUE(tones.made());

    TarveloProcess tarvelo;
    const auto window =
        startWithFiles(tarvelo, tones.files(), { QStringLiteral("XDG_CURRENT_DESKTOP=GNOME") });
    ASSERT_TRUE(window);
    clickAt(*window, kPlayX, kButtonY);
    ASSERT_TRUE(waitUntil([] { return sinkInputs().size() == 1; }, 5000));

    xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), *window });
    xdotool({ QStringLiteral("key"), QStringLiteral("alt+F4") });
    const auto question = waitForWindow(QStringLiteral("确认退出"), 10000);
    ASSERT_TRUE(question) << "no box titled exactly 确认退出";
    xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), *question });
    xdotool({ QStringLiteral("key"), QStringLiteral("Return") });
    ASSERT_TRUE(tarvelo.waitForExit(10000)) << "Enter did not answer OK";
    EXPECT_EQ(tarvelo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tarvelo.exitCode(), 0);
}

} // namespace
} // namespace tarvelo::testing
