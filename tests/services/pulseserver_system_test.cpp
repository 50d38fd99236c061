#include "services/system.h"
#include "services/systemmixer.h"
#include "soundcheck.h"
#include "systemdesktop.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/prctl.h>
#include <vector>

using namespace tarvelo::testing;
using tarvelo::services::AudioPlayer;
using tarvelo::services::Mixer;

namespace {

// Points this process's PulseAudio clients at `server` for the scope.
class PulseServerOverride
{
public:
    explicit PulseServerOverride(const QByteArray &server)
        : had_(qEnvironmentVariableIsSet("PULSE_SERVER"))
        , old_(qgetenv("PULSE_SERVER"))
    {
        qputenv("PULSE_SERVER", server);
    }
    ~PulseServerOverride()
    {
        if (had_)
            qputenv("PULSE_SERVER", old_);
        else
            qunsetenv("PULSE_SERVER");
    }

private:
    bool had_;
    QByteArray old_;
};

// A second, private PulseAudio server with one null sink, on a socket of its own, that a
// test can stop and start again.
class PrivateServer
{
public:
    PrivateServer() { socket_ = dir_.filePath(QStringLiteral("native")); }
    ~PrivateServer() { stop(); }

    bool start()
    {
        process_ = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
        env.insert(QStringLiteral("HOME"), dir_.path());
        env.remove(QStringLiteral("PULSE_SERVER"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        process_->setProcessEnvironment(env);
        process_->setProcessChannelMode(QProcess::MergedChannels);
        process_->setStandardOutputFile(dir_.filePath(QStringLiteral("log")), QIODevice::Append);
        // A test that dies (a sanitizer's report ends it at once) takes its server along,
        // rather than leaving it to hold the machine's sound resources for the next test.
        process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        process_->start(QStringLiteral("pulseaudio"),
                        { QStringLiteral("--daemonize=no"), QStringLiteral("-n"),
                          QStringLiteral("--use-pid-file=no"),
                          QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
                          QStringLiteral("--load=module-null-sink sink_name=restart_sink"),
                          QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 "
                                         "socket=%1")
                              .arg(socket_) });
        if (!process_->waitForStarted(5000))
            return false;
        return waitUntil([&] { return pactl({ QStringLiteral("info") }).exitCode == 0; }, 10000,
                         50);
    }

    // Holds the server still, as a hung server would be: its socket stays open, nothing
    // answers.
    void freeze() { signal(SIGSTOP); }
    void thaw() { signal(SIGCONT); }

    void stop()
    {
        if (!process_ || process_->state() == QProcess::NotRunning)
            return;
        thaw();
        process_->terminate();
        if (!process_->waitForFinished(5000)) {
            process_->kill();
            process_->waitForFinished(3000);
        }
    }

    CommandResult pactl(QStringList args) const
    {
        args.prepend(QStringLiteral("unix:%1").arg(socket_));
        args.prepend(QStringLiteral("-s"));
        return runCommand(QStringLiteral("pactl"), args);
    }

    // The index of the first module whose line in `pactl list short modules` has `text`.
    QString moduleWith(const QString &text) const
    {
        const QString out =
            pactl({ QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules") })
                .out;
        for (const QString &line : out.split(u'\n')) {
            if (line.contains(text))
                return line.section(u'\t', 0, 0);
        }
        return {};
    }

    QByteArray address() const { return QStringLiteral("unix:%1").arg(socket_).toUtf8(); }
    bool valid() const { return dir_.isValid(); }

private:
    void signal(int sig)
    {
        if (process_ && process_->state() != QProcess::NotRunning)
            ::kill(static_cast<pid_t>(process_->processId()), sig);
    }

    QTemporaryDir dir_;
    QString socket_;
    std::unique_ptr<QProcess> process_;
};

} // namespace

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
    server.pactl({ QStringLiteral("set-sink-volume"), QStringLiteral("@DEFAULT_SINK@"),
                   QStringLiteral("30000") });
    server.pactl(
        { QStringLiteral("set-sink-mute"), QStringLiteral("@DEFAULT_SINK@"), QStringLiteral("1") });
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
    // The new server's sink, read anew: nothing of what the old one last announced.
    EXPECT_EQ(mixer->GetVolume(left, right), 1);
    EXPECT_EQ(left, 65536);
    EXPECT_EQ(right, 65536);
    EXPECT_EQ(mixer->GetMute(), 0);
    EXPECT_EQ(mixer->SetVolume(11111, 22222), 1);
    EXPECT_TRUE(
        server.pactl({ QStringLiteral("get-sink-volume"), QStringLiteral("@DEFAULT_SINK@") })
            .out.contains(QLatin1String("front-left: 11111")));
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

// The server goes away after SetVolume has read the sink and before it writes the new
// levels: the write fails on the connection it read with, and the next call reconnects.
TEST(PulseServer, ServerGoneBetweenReadingAndWritingTheVolume)
{
    TARVELO_REQUIRE_DESKTOP();
    PrivateServer server;
    ASSERT_TRUE(server.valid());
    ASSERT_TRUE(server.start());
    PulseServerOverride use(server.address());

    tarvelo::services::SystemMixer mixer;
    ASSERT_EQ(mixer.SelectMixerLine(Mixer::kMasterOutputLine), 1);
    int hookRuns = 0;
    mixer.setBeforeVolumeWriteHook([&] {
        ++hookRuns;
        server.stop();
    });
    EXPECT_EQ(mixer.SetVolume(11111, 22222), 0);
    EXPECT_EQ(hookRuns, 1) << "the sink was read before the server went";
    mixer.setBeforeVolumeWriteHook({});
    EXPECT_EQ(mixer.SetVolume(11111, 22222), 0) << "no server now";

    ASSERT_TRUE(server.start());
    EXPECT_EQ(mixer.SetVolume(11111, 22222), 1);
    EXPECT_TRUE(
        server.pactl({ QStringLiteral("get-sink-volume"), QStringLiteral("@DEFAULT_SINK@") })
            .out.contains(QLatin1String("front-left: 11111")));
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
