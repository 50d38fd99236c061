// The real program ended from outside: SIGTERM, SIGINT and SIGHUP in the middle of a
// pause's volume fade and outside a fade, during the start-up (while the hotkey warning
// shows, while the desktop portal is asked) and in modal loops (the close question, the file
// dialog), and the X server going away during a fade. What the sound server keeps is read
// with pactl afterwards.

#include "fakeportal.h"
#include "privatexserver.h"
#include "programdriver.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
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

void endWith(TarveloProcess &tarvelo, int signo)
{
    ::kill(static_cast<pid_t>(tarvelo.process().processId()), signo);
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
        endWith(tarvelo, signo);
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
    endWith(tarvelo, SIGTERM);
    ASSERT_TRUE(tarvelo.waitForExit(5000)) << "the program did not end (a question box?)";
    EXPECT_EQ(tarvelo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tarvelo.exitCode(), 0);
    EXPECT_FALSE(findWindow(QStringLiteral("确认退出")));
    EXPECT_EQ(sinkLevel(), kLevel);
    EXPECT_TRUE(sinkInputs().isEmpty());
}

// A log-out during the autostart: the signal comes while the program still starts, in the
// event loop of the hotkey warning (a Wayland session whose desktop offers no global
// shortcuts) or of the wait for the desktop portal's answer (one that never answers). The
// program ends there, without showing its window, and nothing is left to end it by.
TEST_F(Ending, ASignalDuringTheStartUpEndsTheProgram)
{
    struct Case
    {
        const char *what;
        bool portal; // a portal that never answers the binding; without it, the warning
        int signo;
    };
    const Case cases[] = {
        { "SIGTERM while the hotkey warning shows", false, SIGTERM },
        { "SIGHUP while the hotkey warning shows", false, SIGHUP },
        { "SIGTERM while the portal is asked", true, SIGTERM },
        { "SIGINT while the portal is asked", true, SIGINT },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PrivateBus bus;
        ASSERT_TRUE(bus.ok());
        std::unique_ptr<FakePortal> portal;
        if (c.portal) {
            portal = std::make_unique<FakePortal>(bus.address(),
                                                  QStringList { QStringLiteral("--bind=silent") });
            ASSERT_TRUE(portal->ok());
        }
        TarveloProcess tarvelo;
        tarvelo.start({ dir.filePath(QStringLiteral("tone.mp3")) }, waylandSession(bus));
        if (portal)
            ASSERT_TRUE(waitUntil([&] { return !portal->asked().isEmpty(); }, 10000))
                << "the portal was never asked";
        else
            ASSERT_TRUE(waitUntil([] { return warningsShown() > 0; }, 10000)) << "no warning";
        QThread::msleep(300);
        endWith(tarvelo, c.signo);
        bool windowSeen = false;
        const bool ended = waitUntil(
            [&] {
                windowSeen = windowSeen || findWindow(QStringLiteral("Tarvelo")).has_value();
                return tarvelo.waitForExit(50);
            },
            5000);
        ASSERT_TRUE(ended) << "the program did not end";
        EXPECT_EQ(tarvelo.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tarvelo.exitCode(), 0);
        EXPECT_FALSE(windowSeen) << "the main window came up after the signal";
        EXPECT_EQ(warningsShown(), 0);
        EXPECT_EQ(sinkLevel(), kLevel);
    }
}

// A signal while a modal loop runs: the close question over a playing track, the file
// dialog of an empty list. The loop closes, and the program ends as the tray's exit does.
TEST_F(Ending, ASignalInAModalLoopEndsTheProgram)
{
    struct Case
    {
        const char *what;
        bool playing;
        QString loopTitle;
        std::function<void(const QString &window)> open;
    };
    const Case cases[] = {
        { "the close question", true, QStringLiteral("确认退出"),
          [](const QString &window) {
              xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window });
              xdotool({ QStringLiteral("key"), QStringLiteral("alt+F4") });
          } },
        { "the file dialog", false, QStringLiteral("请选择要加入播放列表的MP3文件"),
          [](const QString &window) { clickAt(window, kListX, kListY); } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TarveloProcess tarvelo;
        const QStringList files =
            c.playing ? QStringList { dir.filePath(QStringLiteral("tone.mp3")) } : QStringList();
        const auto window = startShown(tarvelo, files);
        ASSERT_TRUE(window);
        if (c.playing) {
            clickAt(*window, kPlayX, kButtonY);
            ASSERT_TRUE(waitUntil(&playsUncorked, 5000)) << "nothing plays";
        }
        c.open(*window);
        ASSERT_TRUE(waitForWindow(c.loopTitle, 10000)) << "the modal loop never came";
        QThread::msleep(300);
        endWith(tarvelo, SIGTERM);
        ASSERT_TRUE(tarvelo.waitForExit(5000)) << "the program did not end";
        EXPECT_EQ(tarvelo.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tarvelo.exitCode(), 0);
        EXPECT_FALSE(findWindow(c.loopTitle));
        EXPECT_EQ(sinkLevel(), kLevel);
        EXPECT_TRUE(sinkInputs().isEmpty());
    }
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
