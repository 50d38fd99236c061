// The real program against a sound server of the test's own: one that starts after the
// program, one that stands still (SIGSTOP) while a pause, a resume or a period's end fades,
// and one that restarts just before a pause. Seen from outside: the accessibility tree, MPRIS on
// the session bus, pactl and the server's change notifications.

#include "privateserver.h"
#include "programdriver.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <sstream>

namespace tarvelo::testing {
namespace {

// The main timer ticks once a second; the accessibility tree takes a moment to be read.
constexpr int kTreeReadMs = 1000;

// The distinct levels the sink went through from the first one below `from` on, while a
// stream of the program was there, up to the first that rose again (the level put back after
// the pause, which comes on the mixer's connection and may overtake the cork on the
// player's).
QList<int> fadeLevels(const std::vector<SinkWatch::State> &states, int from)
{
    QList<int> levels;
    for (const SinkWatch::State &s : states) {
        if (levels.isEmpty() && !(s.volume >= 0 && s.volume < from - 9))
            continue;
        if (s.streams == 0 || (!levels.isEmpty() && s.volume > levels.last()))
            break;
        if (levels.isEmpty() || levels.last() != s.volume)
            levels << s.volume;
    }
    return levels;
}

// Asks the player's state over and over until it is `status`; how long that took, or -1.
qint64 msUntilStatus(const QElapsedTimer &since, const QString &status, int timeoutMs)
{
    while (since.elapsed() < timeoutMs) {
        if (playbackStatus(timeoutMs) == status)
            return since.elapsed();
        QThread::msleep(10);
    }
    return -1;
}

class SoundServerSystem : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TARVELO_REQUIRE_DESKTOP();
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(server.valid());
        ASSERT_TRUE(makeToneMp3(dir.path(), QStringLiteral("tone"), 440, 30));
    }
    QString track() const { return dir.filePath(QStringLiteral("tone.mp3")); }

    // Starts the program with `args` and the track, and waits for its window and its name
    // on the session bus.
    void startProgram(QStringList args = {})
    {
        args << track();
        tarvelo.start(args);
        const auto id = waitForWindow(QStringLiteral("Tarvelo"), 10000);
        ASSERT_TRUE(id) << "no main window";
        window = *id;
        ASSERT_TRUE(waitUntil([] { return !playbackStatus(2000).isEmpty(); }, 10000))
            << "the player is not on the session bus";
    }

    bool streamCorked(bool corked)
    {
        const QList<SinkInput> inputs = sinkInputs();
        return inputs.size() == 1 && inputs.first().corked == corked;
    }

    QTemporaryDir dir;
    PrivateServer server;
    // The program and every pactl of the test talk to the private server.
    PulseServerOverride use { server.address() };
    TarveloProcess tarvelo;
    QString window;
};

// Started at login before the sound server: the display, the mute box and the fades follow
// the server once it is there, within two seconds.
TEST_F(SoundServerSystem, AServerThatStartsAfterTheProgramIsFollowed)
{
    startProgram();
    // No server: nothing to show but silence.
    ASSERT_TRUE(waitUntil([] { return barPosition() == 100; }, 5000)) << barPosition();
    EXPECT_EQ(muteBoxShows(), QStringLiteral("静音"));

    ASSERT_TRUE(server.start());
    QElapsedTimer arrival;
    arrival.start();
    setSinkVolume(32768, server.address());
    ASSERT_TRUE(waitUntil([] { return barPosition() == 50; }, 2000 + kTreeReadMs, 20))
        << "shows " << barPosition();
    std::cout << "display followed the server " << arrival.elapsed() << " ms after it came\n";

    setSinkMute(true, server.address());
    EXPECT_TRUE(waitUntil([] { return muteBoxShows() == QStringLiteral("放音 checked"); },
                          1000 + kTreeReadMs))
        << muteBoxShows().toStdString();
    clickAt(window, kMuteX, kMuteY);
    EXPECT_TRUE(waitUntil([&] { return sinkMuted(server.address()) == false; }, 3000))
        << "the box did not unmute";

    // Playback, and a pause that fades the sink down and puts it back.
    clickAt(window, kPlayX, kButtonY);
    ASSERT_TRUE(waitUntil([&] { return streamCorked(false); }, 5000)) << "nothing plays";
    SinkWatch watch;
    ASSERT_TRUE(watch.started());
    clickAt(window, kPlayX, kButtonY);
    ASSERT_TRUE(waitUntil([&] { return streamCorked(true); }, 5000)) << "the pause never came";
    ASSERT_TRUE(waitUntil([&] { return sinkLevel(server.address()) == 32768; }, 3000))
        << sinkLevel(server.address());
    const std::vector<SinkWatch::State> states = watch.states();
    std::ostringstream trace;
    trace << states;
    const QList<int> levels = fadeLevels(states, 32768);
    // Down in steps to silence, or near it: the silence before the level is put back lasts
    // as long as the cork takes, which the server's notifications may pass over.
    EXPECT_GE(levels.size(), 5) << trace.str();
    EXPECT_LE(levels.value(levels.size() - 1, 32768), 32768 / 10) << trace.str();
}

// A pause at moments from 0 to 1 s after the sound server has restarted, the first of them
// before the program's mixer has its line open again (it tries every half second): the level
// it cannot read is not taken for one, and after the pause and the resume the sink is at
// the level from before. The track plays again on the restarted server before the pause.
TEST_F(SoundServerSystem, APauseRightAfterTheServerRestartsKeepsTheLevel)
{
    // 60 %, a level a fade-in reaches again to the unit: ten steps of a tenth of it.
    constexpr int kLevel = 39320;
    ASSERT_TRUE(server.start());
    setSinkVolume(kLevel, server.address());
    startProgram();

    for (const int delayMs : { 0, 100, 200, 300, 500, 1000 }) {
        SCOPED_TRACE(delayMs);
        server.stop();
        ASSERT_TRUE(server.start());
        QElapsedTimer answered;
        answered.start();
        setSinkVolume(kLevel, server.address());
        ASSERT_EQ(sinkLevel(server.address()), kLevel) << "before the pause";
        callPlayer("Play");
        QElapsedTimer t;
        t.start();
        ASSERT_GE(msUntilStatus(t, QStringLiteral("Playing"), 10000), 0) << "no play";
        const qint64 playing = answered.elapsed();
        if (playing < delayMs)
            QThread::msleep(static_cast<unsigned long>(delayMs - playing));
        const qint64 pausedAt = answered.elapsed();

        callPlayer("PlayPause");
        t.restart();
        ASSERT_GE(msUntilStatus(t, QStringLiteral("Paused"), 10000), 0) << "no pause";
        // The program has sent all it writes by the time it answers; the server has it a
        // moment later.
        QThread::msleep(500);
        EXPECT_EQ(sinkLevel(server.address()), kLevel) << "paused " << pausedAt << " ms after";

        callPlayer("PlayPause");
        t.restart();
        ASSERT_GE(msUntilStatus(t, QStringLiteral("Playing"), 10000), 0) << "no resume";
        QThread::msleep(500);
        EXPECT_EQ(sinkLevel(server.address()), kLevel) << "resumed";
        std::cout << "paused " << pausedAt << " ms after the restarted server answered\n";
    }
}

// How long a pause, a resume or a period's end may hold the program with the server stood
// still: the fade's second and a little more. A stop or a next has no fade.
constexpr qint64 kFadeBoundMs = 1500;
constexpr qint64 kNoFadeBoundMs = 500;

// A server that stands still holds a pause and a resume for their fades, and a next and a
// stop hardly at all, not for the server's answers; once it runs again, the sink ends where
// the fades put it and the stream is gone.
TEST_F(SoundServerSystem, AStalledServerHoldsAPauseAndAResumeForTheirFadesOnly)
{
    ASSERT_TRUE(server.start());
    setSinkVolume(40000, server.address());
    startProgram();
    ASSERT_TRUE(waitUntil([] { return barPosition() == 38; }, 5000)) << barPosition();
    clickAt(window, kPlayX, kButtonY);
    ASSERT_TRUE(waitUntil([&] { return streamCorked(false); }, 5000)) << "nothing plays";
    QThread::msleep(500);

    server.freeze();
    QElapsedTimer t;
    t.start();
    clickAt(window, kPlayX, kButtonY);
    const qint64 pauseMs = msUntilStatus(t, QStringLiteral("Paused"), 20000);
    const QString caption = playCaption();
    const qint64 captionMs = t.elapsed();
    server.thaw();
    std::cout << "server stopped: the pause answered after " << pauseMs
              << " ms, the caption read \"" << caption.toStdString() << "\" after " << captionMs
              << " ms\n";
    EXPECT_GE(pauseMs, 900) << "the pause kept its fade";
    EXPECT_LT(pauseMs, kFadeBoundMs);
    EXPECT_EQ(caption, QStringLiteral("继续"));
    // Paused, the sink is back at its level from before the fade.
    EXPECT_TRUE(
        waitUntil([&] { return streamCorked(true) && sinkLevel(server.address()) == 40000; }, 3000))
        << sinkLevel(server.address());

    server.freeze();
    t.restart();
    clickAt(window, kPlayX, kButtonY);
    const qint64 resumeMs = msUntilStatus(t, QStringLiteral("Playing"), 20000);
    server.thaw();
    std::cout << "server stopped: the resume answered after " << resumeMs << " ms\n";
    EXPECT_GE(resumeMs, 900) << "the resume kept its fade";
    EXPECT_LT(resumeMs, kFadeBoundMs);
    // Ten steps of a tenth of 40000.
    EXPECT_TRUE(waitUntil(
        [&] { return streamCorked(false) && sinkLevel(server.address()) == 40000; }, 3000))
        << sinkLevel(server.address());
    EXPECT_EQ(playCaption(), QStringLiteral("暂停"));

    // A next starts the one track again, and a stop ends it. The media player's calls reach
    // the program in the order sent, so the status read after each answers once it is done.
    server.freeze();
    t.restart();
    callPlayer("Next");
    const qint64 nextMs = msUntilStatus(t, QStringLiteral("Playing"), 20000);
    t.restart();
    callPlayer("Stop");
    const qint64 stopMs = msUntilStatus(t, QStringLiteral("Stopped"), 20000);
    server.thaw();
    std::cout << "server stopped: the next answered after " << nextMs << " ms, the stop after "
              << stopMs << " ms\n";
    EXPECT_LT(nextMs, kNoFadeBoundMs);
    EXPECT_LT(stopMs, kNoFadeBoundMs);
    EXPECT_TRUE(waitUntil(
        [&] { return sinkInputs().isEmpty() && sinkLevel(server.address()) == 40000; }, 3000))
        << sinkLevel(server.address());
}

// A period's end with the server stood still: the fade takes its second, the program is
// free again soon after, and once the server runs again the stream is gone and the sink is
// back at its level.
TEST_F(SoundServerSystem, APeriodsEndWithAStalledServer)
{
    ASSERT_TRUE(server.start());
    setSinkVolume(40000, server.address());
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime from = now.addSecs(5).addMSecs(-now.time().msec());
    const QDateTime to = from.addSecs(4);
    startProgram({ QStringLiteral("--period"),
                   from.toString(QStringLiteral("H:mm:ss")) + QLatin1Char('-') +
                       to.toString(QStringLiteral("H:mm:ss")),
                   QStringLiteral("--start-schedule") });
    ASSERT_GT(from.toMSecsSinceEpoch() - QDateTime::currentMSecsSinceEpoch(), 300)
        << "the program took too long to start";
    ASSERT_TRUE(waitUntil([&] { return streamCorked(false); }, 7000)) << "the start never came";

    const qint64 toMs = to.toMSecsSinceEpoch();
    QThread::msleep(static_cast<unsigned long>(
        std::max<qint64>(0, toMs - 600 - QDateTime::currentMSecsSinceEpoch())));
    server.freeze();
    QThread::msleep(static_cast<unsigned long>(
        std::max<qint64>(0, toMs - QDateTime::currentMSecsSinceEpoch())));
    QElapsedTimer t;
    t.start();
    const qint64 stoppedMs = msUntilStatus(t, QStringLiteral("Stopped"), 20000);
    server.thaw();
    std::cout << "server stopped: the period's end answered " << stoppedMs
              << " ms after its second began\n";
    EXPECT_GE(stoppedMs, 900) << "the end kept its fade";
    EXPECT_LT(stoppedMs, kFadeBoundMs);
    EXPECT_TRUE(waitUntil(
        [&] { return sinkInputs().isEmpty() && sinkLevel(server.address()) == 40000; }, 3000))
        << sinkLevel(server.address());
}

} // namespace
} // namespace tarvelo::testing
