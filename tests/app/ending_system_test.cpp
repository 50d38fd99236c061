// The real program ended from outside: SIGTERM, SIGINT and SIGHUP in the middle of a
// pause's volume fade and outside a fade, and the X server going away during a fade. What
// the sound server keeps is read with pactl afterwards.

#include "privatexserver.h"
#include "programdriver.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

namespace tarvelo::testing {
namespace {

// 80 %.
constexpr int kLevel = 52429;

// The levels below kLevel that the sink went through from `sinceMs` on: the fade's steps
// after the program was told to end. One step may be on its way at that moment; a fade that
// went on would show more.
QList<int> stepsSince(const std::vector<SinkWatch::State> &states, qint64 sinceMs)
{
    QList<int> levels;
    for (const SinkWatch::State &s : states)
        if (s.ms >= sinceMs && s.volume >= 0 && s.volume < kLevel - 9 && !levels.contains(s.volume))
            levels << s.volume;
    return levels;
}

bool playsUncorked()
{
    const QList<SinkInput> inputs = sinkInputs();
    return inputs.size() == 1 && !inputs.first().corked;
}

class Ending : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TARVELO_REQUIRE_DESKTOP();
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(makeToneMp3(dir.path(), QStringLiteral("tone"), 440, 30));
        resetTestSink();
        setSinkVolume(kLevel);
    }
    void TearDown() override { resetTestSink(); }

    // Starts the program with the track, plays it through MPRIS (no window needed: the
    // display may be one without a window manager), and waits until it is heard.
    void startPlaying(TarveloProcess &tarvelo, const QStringList &env = {})
    {
        tarvelo.start({ dir.filePath(QStringLiteral("tone.mp3")) }, env);
        ASSERT_TRUE(
            waitUntil([] { return playbackStatus(2000) == QStringLiteral("Stopped"); }, 10000))
            << "the player is not on the session bus";
        callPlayer("PlayPause");
        ASSERT_TRUE(waitUntil(&playsUncorked, 5000)) << "nothing plays";
        QThread::msleep(300);
    }

    // Pauses, and waits until the fade has taken the sink down a step or two.
    static void pauseAndWaitForTheFade()
    {
        callPlayer("PlayPause");
        ASSERT_TRUE(waitUntil([] { return sinkLevel() < kLevel - 9; }, 3000, 10))
            << "the fade never began";
        QThread::msleep(150);
        const int level = sinkLevel();
        ASSERT_GT(level, 0) << "the fade is over already";
        ASSERT_LT(level, kLevel - 9);
    }

    QTemporaryDir dir;
};

// Ended in the middle of a pause's fade: the sink is back at 80 %, not at the level the fade
// had reached, and the program ends as the tray's exit ends it.
TEST_F(Ending, ASignalInTheMiddleOfAFadePutsTheVolumeBack)
{
    for (const int signo : { SIGTERM, SIGINT, SIGHUP }) {
        SCOPED_TRACE(signo);
        setSinkVolume(kLevel);
        TarveloProcess tarvelo;
        startPlaying(tarvelo);
        SinkWatch watch;
        ASSERT_TRUE(watch.started());
        pauseAndWaitForTheFade();
        const qint64 signalled = QDateTime::currentMSecsSinceEpoch();
        ::kill(static_cast<pid_t>(tarvelo.process().processId()), signo);
        ASSERT_TRUE(tarvelo.waitForExit(5000)) << "the program did not end";
        EXPECT_EQ(tarvelo.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tarvelo.exitCode(), 0);
        EXPECT_EQ(sinkLevel(), kLevel);
        EXPECT_TRUE(sinkInputs().isEmpty());
        std::ostringstream trace;
        trace << watch.states();
        EXPECT_LE(stepsSince(watch.states(), signalled).size(), 1)
            << "the fade went on: " << trace.str();
    }
}

// Outside a fade a signal ends the program as the tray's exit does, without its question,
// while a track plays.
TEST_F(Ending, ASignalWhilePlayingEndsWithoutTheQuestion)
{
    TarveloProcess tarvelo;
    startPlaying(tarvelo);
    ::kill(static_cast<pid_t>(tarvelo.process().processId()), SIGTERM);
    ASSERT_TRUE(tarvelo.waitForExit(5000)) << "the program did not end (a question box?)";
    EXPECT_EQ(tarvelo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tarvelo.exitCode(), 0);
    EXPECT_FALSE(findWindow(QStringLiteral("确认退出")));
    EXPECT_EQ(sinkLevel(), kLevel);
    EXPECT_TRUE(sinkInputs().isEmpty());
}

// The X server goes away during a pause's fade (the session's end without a log-out): Qt
// ends the program with exit code 1 as soon as its event loop sees it, and the sink is back
// at 80 % by then.
TEST_F(Ending, TheDisplayGoneInTheMiddleOfAFadePutsTheVolumeBack)
{
    PrivateXServer x;
    ASSERT_TRUE(x.started()) << "no X server of the test's own";
    TarveloProcess tarvelo;
    // Qt ends the program with exit(1) from inside its event loop, where nothing of the
    // application is released: in the sanitizer build the leak check would count all of it.
    const QString noLeakCheck = QStringLiteral("ASAN_OPTIONS=") +
                                QString::fromLocal8Bit(qgetenv("ASAN_OPTIONS")) +
                                QStringLiteral(":detect_leaks=0");
    startPlaying(tarvelo, { QStringLiteral("DISPLAY=") + x.display(), noLeakCheck });
    SinkWatch watch;
    ASSERT_TRUE(watch.started());
    pauseAndWaitForTheFade();
    const qint64 gone = QDateTime::currentMSecsSinceEpoch();
    x.kill();
    ASSERT_TRUE(tarvelo.waitForExit(5000)) << "the program did not end";
    EXPECT_EQ(tarvelo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tarvelo.exitCode(), 1);
    EXPECT_EQ(sinkLevel(), kLevel);
    std::ostringstream trace;
    trace << watch.states();
    EXPECT_LE(stepsSince(watch.states(), gone).size(), 1) << "the fade went on: " << trace.str();
}

} // namespace
} // namespace tarvelo::testing
