// The real program's transport commands against a sound server of the test's own that stands
// still (SIGSTOP), stands still right after a restart, or is gone: each command answers at
// once, as the media player's status on the session bus shows, and once the server is back
// the next play is heard.

#include "pactl.h"
#include "privateserver.h"
#include "programdriver.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>

namespace tarvelo::testing {
namespace {

// How long play, next, previous and stop may take to answer: none of them fades.
constexpr qint64 kAnswerBoundMs = 500;

const QString kMpris = QStringLiteral("org.mpris.MediaPlayer2.tarvelo");
const QString kMprisPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kMprisPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");

class ServerStallSystem : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TARVELO_REQUIRE_DESKTOP();
        ASSERT_TRUE(tones.made() && server.valid());
    }

    // Whether the program's one stream plays uncorked on the private server.
    bool heard() const
    {
        const QList<SinkInput> inputs = sinkInputs(server.address());
        return inputs.size() == 1 && !inputs.first().corked;
    }

    // The player's PlaybackStatus on the session bus, asked from this process, which waits
    // for the answer: the program answers from its GUI thread.
    static QString status()
    {
        QDBusMessage get = QDBusMessage::createMethodCall(
            kMpris, kMprisPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        get << kMprisPlayer << QStringLiteral("PlaybackStatus");
        const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 10000);
        return reply.arguments().value(0).value<QDBusVariant>().variant().toString();
    }

    // Sends the media player's `method` and asks for its status until it is `expected`,
    // which must come within kAnswerBoundMs. The program answers a call when its GUI thread
    // takes it, and runs a command just after the call that asked for it: the answer to the
    // first status call may come before the command has run, while every status call sent
    // after that answer waits for the command. The first answer is therefore not counted.
    static ::testing::AssertionResult answers(const char *method, const QString &expected)
    {
        QElapsedTimer t;
        t.start();
        QDBusConnection::sessionBus().send(QDBusMessage::createMethodCall(
            kMpris, kMprisPath, kMprisPlayer, QLatin1String(method)));
        status();
        bool given = false;
        while (!given && t.elapsed() < 10000) {
            given = status() == expected;
            if (!given)
                QThread::msleep(10);
        }
        const qint64 ms = t.elapsed();
        std::cout << method << " answered " << expected.toStdString() << " after " << ms << " ms\n";
        if (!given)
            return ::testing::AssertionFailure()
                   << method << " never gave " << expected.toStdString();
        if (ms >= kAnswerBoundMs)
            return ::testing::AssertionFailure() << method << " answered after " << ms << " ms";
        return ::testing::AssertionSuccess();
    }

    void runScenarios();

    Tones tones { { QStringLiteral("tone"), 440, 30 } };
    PrivateServer server;
    // The program and every pactl of the test talk to the private server.
    PulseServerOverride use { server.address() };
    TarveloProcess tarvelo;
};

void ServerStallSystem::runScenarios()
{
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(startWithFiles(tarvelo, tones.files()));
    const auto stopped = [] {
        return waitUntil([] { return status() == QStringLiteral("Stopped"); }, 5000);
    };

    const auto thaw = [&] {
        server.thaw();
        return true;
    };
    struct Scenario
    {
        const char *name;
        // From a track that plays to the server's state.
        std::function<bool()> enter;
        // What play, next and previous give meanwhile.
        QString playing;
        // The server back as it was.
        std::function<bool()> leave;
    };
    const Scenario scenarios[] = {
        { "standing still",
          [&] {
              server.freeze();
              return true;
          },
          QStringLiteral("Playing"), thaw },
        // The track's stream ends with the server, and the next track finds none; the next
        // command connects to the new one, which answers nothing.
        { "standing still after a restart",
          [&] {
              server.stop();
              if (!stopped() || !server.start())
                  return false;
              server.freeze();
              return true;
          },
          QStringLiteral("Playing"), thaw },
        { "gone",
          [&] {
              server.stop();
              return stopped();
          },
          QStringLiteral("Stopped"), [&] { return server.start(); } },
    };
    for (const Scenario &s : scenarios) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(answers("Play", QStringLiteral("Playing")));
        ASSERT_TRUE(waitUntil([&] { return heard(); }, 5000)) << "nothing plays";
        QThread::msleep(500);
        ASSERT_TRUE(s.enter());

        struct Command
        {
            const char *method;
            QString status;
        };
        const Command commands[] = {
            { "Next", s.playing },     { "Stop", QStringLiteral("Stopped") },
            { "Previous", s.playing }, { "Stop", QStringLiteral("Stopped") },
            { "Play", s.playing },
        };
        std::cout << "server " << s.name << ":\n";
        for (const Command &c : commands)
            EXPECT_TRUE(answers(c.method, c.status));

        ASSERT_TRUE(s.leave());
        // A track started meanwhile is heard once the server answers; after that, a stop and
        // a play are heard as ever.
        if (s.playing == QStringLiteral("Playing")) {
            EXPECT_TRUE(waitUntil([&] { return heard(); }, 5000))
                << "the track started meanwhile is not heard";
        }
        EXPECT_TRUE(answers("Stop", QStringLiteral("Stopped")));
        EXPECT_TRUE(waitUntil([&] { return sinkInputs(server.address()).isEmpty(); }, 5000));
    }
    ASSERT_TRUE(answers("Play", QStringLiteral("Playing")));
    EXPECT_TRUE(waitUntil([&] { return heard(); }, 5000)) << "the last play is not heard";
}

TEST_F(ServerStallSystem, TransportCommandsAnswerAtOnce)
{
    runScenarios();
}

// The same while a screen reader reads the accessibility tree over and over, which keeps
// the GUI thread busy with requests of its own.
TEST_F(ServerStallSystem, TransportCommandsAnswerAtOnceWhileTheTreeIsRead)
{
    TreeReader reader;
    runScenarios();
}

} // namespace
} // namespace tarvelo::testing
