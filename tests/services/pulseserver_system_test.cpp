#include "pactl.h"
#include "privateserver.h"
#include "services/system.h"
#include "services/systemmixer.h"
#include "soundcheck.h"
#include "systemdesktop.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace tarvelo::testing;
using tarvelo::services::AudioPlayer;
using tarvelo::services::Mixer;

// Without a sound server a track fails to open and the mixer never opens; nothing waits.
TEST(PulseServer, NoServer)
{
    TARVELO_REQUIRE_DESKTOP();
    QTemporaryDir dir;
    PulseServerOverride none("unix:" + dir.filePath(QStringLiteral("no-server")).toUtf8());
    QElapsedTimer t;
    t.start();

    auto player = tarvelo::services::makeSystemAudioPlayer();
    FeedbackRecorder fb(player.get());
    player->PlayFile(fixturePath(QStringLiteral("cbr.mp3")), 0, &fb);
    EXPECT_EQ(player->GetPlayState(), 0);

    auto mixer = tarvelo::services::makeSystemMixer();
    EXPECT_EQ(mixer->SelectMixerLine(Mixer::kMasterOutputLine), 0);
    int volume = 1234;
    EXPECT_EQ(mixer->GetVolume(volume, volume), -1);
    EXPECT_EQ(volume, 1234);
    EXPECT_EQ(mixer->GetMaxVolume(), 0);
    EXPECT_EQ(mixer->GetMute(), -1);
    EXPECT_EQ(mixer->SetVolume(100, 100), 0);
    EXPECT_EQ(mixer->SetMute(1), 0);
    EXPECT_LT(t.elapsed(), 3000) << "calls without a server must not wait";

    spinFor(500);
    EXPECT_TRUE(fb.values.empty());
}

// The server goes away and comes back while the services live: the playing track ends as a
// decoding error ends it, calls in between fail, and the next calls work again.
TEST(PulseServer, ARestartedServerIsReconnected)
{
    TARVELO_REQUIRE_DESKTOP();
    PrivateServer server;
    ASSERT_TRUE(server.valid());
    ASSERT_TRUE(server.start());
    PulseServerOverride use(server.address());

    auto player = tarvelo::services::makeSystemAudioPlayer();
    auto mixer = tarvelo::services::makeSystemMixer();
    ASSERT_EQ(mixer->SelectMixerLine(Mixer::kMasterOutputLine), 1);
    EXPECT_EQ(mixer->GetMute(), 0);
    // What the mixer shows of this server, set by another program.
    setSinkVolume(30000, server.address());
    setSinkMute(true, server.address());
    int shown = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            return mixer->GetVolume(shown, shown) == 1 && shown == 30000 && mixer->GetMute() == 1;
        },
        2000, 10));

    FeedbackRecorder fb(player.get());
    player->PlayFile(fixturePath(QStringLiteral("cbr.mp3")), 0, &fb);
    ASSERT_TRUE(spinUntil([&] { return !fb.values.empty(); }, 2000));
    spinFor(300);
    server.stop();
    ASSERT_TRUE(spinUntil([&] { return fb.has(100); }, 3000));
    spinFor(300);
    EXPECT_EQ(fb.count(100), 1);
    EXPECT_EQ(player->GetPlayState(), 0);

    // While it is away.
    int left = 0;
    int right = 0;
    EXPECT_EQ(mixer->GetVolume(left, right), -1);
    EXPECT_EQ(left, -1);
    EXPECT_EQ(right, -1);
    EXPECT_EQ(mixer->GetMute(), -1);
    EXPECT_EQ(mixer->SetMute(1), 0);
    EXPECT_EQ(mixer->GetMaxVolume(), 65536) << "the line stays open";
    FeedbackRecorder none(player.get());
    player->PlayFile(fixturePath(QStringLiteral("cbr.mp3")), 0, &none);
    EXPECT_EQ(player->GetPlayState(), 0);

    ASSERT_TRUE(server.start());
    // The new server's sink, read anew: nothing of what the old one last announced. The
    // mixer finds the server by itself, within its reconnect interval.
    EXPECT_TRUE(waitUntil([&] { return mixer->GetVolume(left, right) == 1; }, 2000, 10));
    EXPECT_EQ(left, 65536);
    EXPECT_EQ(right, 65536);
    EXPECT_EQ(mixer->GetMute(), 0);
    EXPECT_EQ(mixer->SetVolume(11111, 22222), 1);
    EXPECT_TRUE(waitUntil([&] { return sinkLevel(server.address()) == 11111; }, 2000));
    EXPECT_EQ(mixer->GetVolume(left, right), 1);
    EXPECT_EQ(left, 11111) << "a write is read back at once";
    EXPECT_EQ(right, 22222);
    EXPECT_EQ(mixer->SetMute(1), 1);
    EXPECT_EQ(mixer->GetMute(), 1);

    FeedbackRecorder again(player.get());
    player->PlayFile(fixturePath(QStringLiteral("cbr.mp3")), 95, &again);
    EXPECT_EQ(player->GetPlayState(), 1);
    ASSERT_TRUE(spinUntil([&] { return again.has(100); }, 3000));
    EXPECT_EQ(again.values.front(), 95);
    EXPECT_TRUE(none.values.empty());
}

// The player never waits for the server to answer a connection: after a restart, with the
// server standing still (SIGSTOP) before it has answered the player's new connection, every
// call returns at once. A track started meanwhile waits for the server on the player's own
// threads and is heard once it runs again; one whose server goes away instead ends as a
// decoding error ends it, and the next start finds no server at once.
TEST(PulseServer, AStalledServerAfterARestartHoldsUpNoCall)
{
    TARVELO_REQUIRE_DESKTOP();
    PrivateServer server;
    ASSERT_TRUE(server.valid());
    ASSERT_TRUE(server.start());
    PulseServerOverride use(server.address());
    const QString track = fixturePath(QStringLiteral("cbr.mp3"));

    auto player = tarvelo::services::makeSystemAudioPlayer();
    // Restarts the server under the playing track and holds the new one still.
    const auto restartAndFreeze = [&] {
        FeedbackRecorder playing(player.get());
        player->PlayFile(track, 0, &playing);
        if (!spinUntil([&] { return !playing.values.empty(); }, 3000))
            return false;
        server.stop();
        if (!spinUntil([&] { return playing.has(100); }, 3000) || !server.start())
            return false;
        server.freeze();
        return true;
    };
    ASSERT_TRUE(restartAndFreeze());

    // A user's next, pause, resume, stop, previous and play, each timed.
    FeedbackRecorder waiting(player.get());
    struct Call
    {
        const char *name;
        std::function<void()> call;
        int state; // GetPlayState after it
    };
    const Call calls[] = {
        { "next", [&] { player->PlayFile(track, 0, &waiting); }, 1 },
        { "pause", [&] { player->SetPauseState(1); }, -1 },
        { "resume", [&] { player->SetPauseState(0); }, 1 },
        { "stop", [&] { player->StopPlayback(); }, 0 },
        { "previous", [&] { player->PlayFile(track, 0, &waiting); }, 1 },
        { "play again", [&] { player->PlayFile(track, 0, &waiting); }, 1 },
    };
    for (const Call &c : calls) {
        SCOPED_TRACE(c.name);
        QElapsedTimer t;
        t.start();
        c.call();
        const qint64 elapsed = t.elapsed();
        EXPECT_EQ(player->GetPlayState(), c.state);
        // Far below the second that a wait for the server took; a loaded machine may take a
        // tenth of a second to let a stopped player's thread end.
        EXPECT_LT(elapsed, 300) << "the call waited for the server";
    }
    spinFor(1500);
    EXPECT_TRUE(waiting.values.empty()) << "nothing is heard from a server that stands still";
    EXPECT_EQ(player->GetPlayState(), 1) << "the track waits for the server";

    server.thaw();
    EXPECT_TRUE(spinUntil([&] { return !waiting.values.empty(); }, 3000))
        << "the track that waited is not heard";
    EXPECT_TRUE(waitUntil(
        [&] {
            const QList<SinkInput> inputs = sinkInputs(server.address());
            return inputs.size() == 1 && !inputs.first().corked;
        },
        3000));
    EXPECT_FALSE(waiting.has(100));

    // The same, and the server goes away before it has answered.
    ASSERT_TRUE(restartAndFreeze());
    FeedbackRecorder lost(player.get());
    player->PlayFile(track, 0, &lost);
    EXPECT_EQ(player->GetPlayState(), 1);
    server.stop();
    ASSERT_TRUE(spinUntil([&] { return lost.has(100); }, 3000));
    spinFor(300);
    EXPECT_EQ(lost.count(100), 1);
    EXPECT_EQ(player->GetPlayState(), 0);
    FeedbackRecorder none(player.get());
    QElapsedTimer t;
    t.start();
    player->PlayFile(track, 0, &none);
    EXPECT_LT(t.elapsed(), 300);
    EXPECT_EQ(player->GetPlayState(), 0) << "no server: the file fails to open";
    spinFor(300);
    EXPECT_TRUE(none.values.empty());
}

// The reads answer from what the server announces, so they follow every change another
// program makes, and a default sink that is gone is not shown any longer.
TEST(PulseServer, ReadsFollowWhatTheServerAnnounces)
{
    TARVELO_REQUIRE_DESKTOP();
    PrivateServer server;
    ASSERT_TRUE(server.valid());
    ASSERT_TRUE(server.start());
    PulseServerOverride use(server.address());

    tarvelo::services::SystemMixer mixer;
    ASSERT_EQ(mixer.SelectMixerLine(Mixer::kMasterOutputLine), 1);

    const auto unload = [&](const char *sink) {
        return QStringList { QStringLiteral("unload-module"),
                             server.moduleWith(
                                 QStringLiteral("sink_name=%1").arg(QLatin1String(sink))) };
    };
    struct Step
    {
        const char *name;
        std::function<std::vector<QStringList>()> commands; // for pactl, run in order
        int result, left, right, mute;                      // what the mixer reads then
    };
    const Step steps[] = {
        { "volume set by another program",
          [] {
              return std::vector<QStringList> {
                  { QStringLiteral("set-sink-volume"), QStringLiteral("@DEFAULT_SINK@"),
                    QStringLiteral("12345"), QStringLiteral("23456") }
              };
          },
          1, 12345, 23456, 0 },
        { "muted by another program",
          [] {
              return std::vector<QStringList> { { QStringLiteral("set-sink-mute"),
                                                  QStringLiteral("@DEFAULT_SINK@"),
                                                  QStringLiteral("1") } };
          },
          1, 12345, 23456, 1 },
        { "a mono sink made the default",
          [] {
              return std::vector<QStringList> {
                  { QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                    QStringLiteral("sink_name=mono_sink"), QStringLiteral("channels=1"),
                    QStringLiteral("channel_map=mono") },
                  { QStringLiteral("set-sink-volume"), QStringLiteral("mono_sink"),
                    QStringLiteral("7777") },
                  { QStringLiteral("set-default-sink"), QStringLiteral("mono_sink") },
              };
          },
          1, 7777, -1, 0 },
        { "the default sink removed: the other one takes its place",
          [&] { return std::vector<QStringList> { unload("mono_sink") }; }, 1, 12345, 23456, 1 },
        { "the last sink removed: nothing to read",
          [&] { return std::vector<QStringList> { unload("restart_sink") }; }, -1, -1, -1, -1 },
        { "a new sink",
          [] {
              return std::vector<QStringList> { { QStringLiteral("load-module"),
                                                  QStringLiteral("module-null-sink"),
                                                  QStringLiteral("sink_name=new_sink") } };
          },
          1, 65536, 65536, 0 },
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        for (const QStringList &command : step.commands())
            ASSERT_EQ(server.pactl(command).exitCode, 0) << command.join(u' ').toStdString();
        int result = 0;
        int left = 0;
        int right = 0;
        int mute = 0;
        const bool shown = waitUntil(
            [&] {
                result = mixer.GetVolume(left, right);
                mute = mixer.GetMute();
                return result == step.result && left == step.left && right == step.right &&
                       mute == step.mute;
            },
            2000, 10);
        EXPECT_TRUE(shown) << "read " << result << ": " << left << " " << right << ", mute "
                           << mute;
    }
    EXPECT_EQ(mixer.GetMaxVolume(), 65536) << "the line stays open throughout";

    // Reads make no round trip: a server that has stopped answering does not hold them up,
    // where each would wait for its reply's timeout.
    server.freeze();
    QElapsedTimer t;
    t.start();
    int left = 0;
    int right = 0;
    int reads = 0;
    for (int i = 0; i < 5; ++i)
        reads += mixer.GetVolume(left, right) + mixer.GetMute() + 1;
    const qint64 elapsed = t.elapsed();
    server.thaw();
    EXPECT_EQ(reads, 10);
    EXPECT_EQ(left, 65536);
    EXPECT_LT(elapsed, 1000);
}

// A server that starts after the program is found without any call asking for it, within
// the reconnect interval, and is then read and set as ever.
TEST(PulseServer, AServerThatStartsLaterIsFound)
{
    TARVELO_REQUIRE_DESKTOP();
    PrivateServer server;
    ASSERT_TRUE(server.valid());
    PulseServerOverride use(server.address());

    tarvelo::services::SystemMixer mixer;
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(mixer.SelectMixerLine(Mixer::kMasterOutputLine), 0);
    EXPECT_LT(t.elapsed(), 300) << "no server: nothing to wait for";
    int level = 1234;
    EXPECT_EQ(mixer.GetVolume(level, level), -1);
    EXPECT_EQ(level, 1234);
    EXPECT_EQ(mixer.GetMaxVolume(), 0);
    spinFor(1200); // a few attempts that find nothing

    ASSERT_TRUE(server.start());
    setSinkVolume(30000, server.address());
    t.restart();
    ASSERT_TRUE(
        waitUntil([&] { return mixer.GetVolume(level, level) == 1 && level == 30000; }, 3000, 10));
    EXPECT_LT(t.elapsed(), 1500);
    EXPECT_EQ(mixer.GetMaxVolume(), 65536);
    EXPECT_EQ(mixer.GetMute(), 0);
    EXPECT_EQ(mixer.SetMute(1), 1);
    EXPECT_EQ(mixer.SetVolume(20000, 20000), 1);
    EXPECT_TRUE(mixer.drain(std::chrono::milliseconds(2000)));
    EXPECT_EQ(sinkLevel(server.address()), 20000);
    EXPECT_TRUE(sinkMuted(server.address()) == true);
}

// A server that stands still (stopped with SIGSTOP) holds up no call: the writes are sent
// and read back at once, and once it runs again it takes them in order, so the sink ends
// where the last one put it.
TEST(PulseServer, AStalledServerHoldsUpNoCallAndCatchesUp)
{
    TARVELO_REQUIRE_DESKTOP();
    PrivateServer server;
    ASSERT_TRUE(server.valid());
    ASSERT_TRUE(server.start());
    PulseServerOverride use(server.address());

    tarvelo::services::SystemMixer mixer;
    ASSERT_EQ(mixer.SelectMixerLine(Mixer::kMasterOutputLine), 1);
    server.freeze();
    QElapsedTimer t;
    t.start();
    // A fade's writes, the mute box and the display's reads.
    int level = 0;
    for (int v = 60000; v >= 0; v -= 6000) {
        EXPECT_EQ(mixer.SetVolume(v, v), 1);
        EXPECT_EQ(mixer.GetVolume(level, level), 1);
        EXPECT_EQ(level, v) << "a write is read back at once";
    }
    EXPECT_EQ(mixer.SetMute(1), 1);
    EXPECT_EQ(mixer.GetMute(), 1);
    EXPECT_EQ(mixer.SetVolume(45000, 45000), 1);
    const qint64 elapsed = t.elapsed();
    EXPECT_LT(elapsed, 200) << "the calls waited for a server that stands still";
    EXPECT_FALSE(mixer.drain(std::chrono::milliseconds(300)));
    spinFor(1500);
    EXPECT_EQ(mixer.GetVolume(level, level), 1);
    EXPECT_EQ(level, 45000) << "no answer is no news";

    server.thaw();
    EXPECT_TRUE(mixer.drain(std::chrono::milliseconds(3000)));
    EXPECT_EQ(sinkLevel(server.address()), 45000);
    EXPECT_TRUE(sinkMuted(server.address()) == true);
    EXPECT_TRUE(
        waitUntil([&] { return mixer.GetVolume(level, level) == 1 && level == 45000; }, 2000, 10));
}
