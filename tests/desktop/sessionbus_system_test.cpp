// The real program on the session bus of the virtual desktop: files given on the command line
// or handed over by a second copy, and a media-player remote (playerctl) driving it. What the
// program shows is read from its accessibility tree, what it plays from the sound server.

#include "otherclient.h"
#include "programdriver.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <signal.h>
#include <vector>

namespace tarvelo::testing {
namespace {

QString playerctl(const QStringList &args)
{
    return runCommand(QStringLiteral("playerctl"),
                      QStringList { QStringLiteral("--player=tarvelo") } + args)
        .out.trimmed();
}

// A method of the MPRIS root interface, called as any remote calls it.
CommandResult callRoot(const char *method)
{
    return runCommand(QStringLiteral("dbus-send"),
                      { QStringLiteral("--session"), QStringLiteral("--print-reply"),
                        QStringLiteral("--dest=org.mpris.MediaPlayer2.tarvelo"),
                        QStringLiteral("/org/mpris/MediaPlayer2"),
                        QStringLiteral("org.mpris.MediaPlayer2.") + QLatin1String(method) });
}

bool listsPlayer()
{
    const CommandResult r = runCommand(QStringLiteral("playerctl"), { QStringLiteral("-l") });
    return r.out.split(u'\n').contains(QStringLiteral("tarvelo"));
}

// `tarvelo` run to its end as a keyboard shortcut of the desktop runs it.
CommandResult tarvelo(const QStringList &args, const QStringList &extraEnv = {})
{
    return runCommand(QStringLiteral(TARVELO_BINARY), args, 10000, extraEnv);
}

qint64 activeWindow()
{
    const QString out =
        runCommand(QStringLiteral("xprop"),
                   { QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW") })
            .out;
    const qsizetype at = out.lastIndexOf(QStringLiteral("0x"));
    return at < 0 ? 0 : out.mid(at + 2).trimmed().toLongLong(nullptr, 16);
}

int mainWindowsShown()
{
    return xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                     QStringLiteral("--name"), QStringLiteral("^Tarvelo$") })
        .split(u'\n', Qt::SkipEmptyParts)
        .size();
}

bool treeHas(const QStringList &rows, QString *tree)
{
    *tree = accessibilityTree();
    for (const QString &row : rows) {
        if (!tree->contains(QStringLiteral("|%1|").arg(row)))
            return false;
    }
    return true;
}

// The key symbol of Pause (X11's XK_Pause).
constexpr xcb_keysym_t kPauseKeysym = 0xff13;

class SessionBus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TARVELO_REQUIRE_DESKTOP();
        ASSERT_TRUE(dir.isValid());
        for (const auto &[name, hz] : { std::pair { "a", 440 }, { "b", 550 }, { "c", 660 } })
            ASSERT_TRUE(makeToneMp3(dir.path(), QLatin1String(name), hz, 6));
    }
    QString track(const char *name) const
    {
        return dir.filePath(QLatin1String(name) + QStringLiteral(".mp3"));
    }
    // Starts the program with `args` and waits until its window is up and it is on the bus.
    void startFirst(const QStringList &args)
    {
        first.start(args);
        ASSERT_TRUE(waitForWindow(QStringLiteral("Tarvelo"), 10000)) << "no main window";
        ASSERT_TRUE(waitUntil(&listsPlayer, 10000)) << "playerctl -l never listed tarvelo";
    }

    QTemporaryDir dir;
    TarveloProcess first;
};

TEST_F(SessionBus, FilesOnTheCommandLineAndFromASecondCopyBecomeRows)
{
    // A relative path counts from the directory the command runs in; a name that is not an
    // MP3 is passed over as a drop passes it over.
    first.process().setWorkingDirectory(dir.path());
    startFirst({ QStringLiteral("a.mp3"), track("b"), QStringLiteral("notes.txt") });
    QString tree;
    ASSERT_TRUE(waitUntil(
        [&] {
            return treeHas({ QStringLiteral("1:   a.mp3"), QStringLiteral("2:   b.mp3") }, &tree);
        },
        5000))
        << tree.toStdString();
    EXPECT_FALSE(tree.contains(QStringLiteral("3:"))) << tree.toStdString();

    TarveloProcess second;
    second.start({ track("c") });
    ASSERT_TRUE(second.waitForExit(10000)) << "the second copy stayed (a warning box?)";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(findWindow(QStringLiteral("警告"))) << "no hotkey warning for open-with";
    // The rows are there once the second copy has ended: the first answers after adding.
    EXPECT_TRUE(treeHas({ QStringLiteral("1:   a.mp3"), QStringLiteral("2:   b.mp3"),
                          QStringLiteral("3:   c.mp3") },
                        &tree))
        << tree.toStdString();
    EXPECT_TRUE(first.process().state() == QProcess::Running);
    EXPECT_TRUE(sinkInputs().isEmpty()) << "adding files plays nothing";
}

// Several copies started at the same moment, as a file manager does for several files
// opened at once: exactly one runs, with one window, no warning and every file; each other
// copy hands its files over in the order given and ends with 0.
TEST_F(SessionBus, CopiesStartedTogetherLeaveOneThatHasEveryFile)
{
    constexpr int kCopies = 4;
    QStringList rows;
    std::vector<std::unique_ptr<TarveloProcess>> copies;
    for (int k = 1; k <= kCopies; ++k) {
        QStringList files;
        for (const char *part : { "first", "second" }) {
            const QString name = QStringLiteral("copy%1-%2.mp3").arg(k).arg(QLatin1String(part));
            ASSERT_TRUE(QFile::copy(track("a"), dir.filePath(name)));
            files << dir.filePath(name);
            rows << name;
        }
        copies.push_back(std::make_unique<TarveloProcess>());
        copies.back()->start(files);
    }

    int ended = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            ended = 0;
            for (const auto &c : copies)
                ended += c->waitForExit(1) ? 1 : 0;
            return ended >= kCopies - 1;
        },
        15000))
        << ended << " of the copies ended";
    QThread::msleep(1000);
    int running = 0;
    for (const auto &c : copies) {
        if (!c->waitForExit(1)) {
            ++running;
            continue;
        }
        EXPECT_EQ(c->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(c->exitCode(), 0);
    }
    EXPECT_EQ(running, 1);

    QString tree;
    ASSERT_TRUE(waitUntil(
        [&] {
            tree = accessibilityTree();
            return std::all_of(rows.cbegin(), rows.cend(),
                               [&](const QString &r) { return tree.contains(r); });
        },
        10000))
        << tree.toStdString();
    EXPECT_FALSE(tree.contains(QStringLiteral("|%1:").arg(2 * kCopies + 1))) << tree.toStdString();
    for (int k = 0; k < kCopies; ++k)
        EXPECT_LT(tree.indexOf(rows.at(2 * k)), tree.indexOf(rows.at(2 * k + 1)))
            << "the files of copy " << k + 1 << " out of order";

    EXPECT_EQ(mainWindowsShown(), 1);
    EXPECT_EQ(warningsShown(), 0);
}

TEST_F(SessionBus, PlayerctlDrivesThePlayerAndSeesWhatItDoes)
{
    startFirst({ track("a"), track("b") });
    EXPECT_EQ(playerctl({ QStringLiteral("status") }), QStringLiteral("Stopped"));

    playerctl({ QStringLiteral("play-pause") });
    ASSERT_TRUE(
        waitUntil([] { return sinkInputs().size() == 1 && !sinkInputs().at(0).corked; }, 5000))
        << "nothing plays";
    EXPECT_EQ(playerctl({ QStringLiteral("status") }), QStringLiteral("Playing"));
    EXPECT_TRUE(waitUntil([] { return playCaption() == QStringLiteral("暂停"); }, 3000));
    EXPECT_EQ(playerctl({ QStringLiteral("metadata"), QStringLiteral("title") }),
              QStringLiteral("a.mp3"));
    EXPECT_EQ(playerctl({ QStringLiteral("metadata"), QStringLiteral("xesam:url") }),
              QUrl::fromLocalFile(track("a")).toString(QUrl::FullyEncoded));
    const qint64 length =
        playerctl({ QStringLiteral("metadata"), QStringLiteral("mpris:length") }).toLongLong();
    EXPECT_NEAR(length, 6'000'000, 100'000) << "six seconds of tone";

    playerctl({ QStringLiteral("next") });
    EXPECT_TRUE(waitUntil(
        [] {
            return playerctl({ QStringLiteral("metadata"), QStringLiteral("title") }) ==
                   QStringLiteral("b.mp3");
        },
        5000));
    EXPECT_EQ(playerctl({ QStringLiteral("status") }), QStringLiteral("Playing"));
    const SoundReport heard = recordSecond();
    EXPECT_GT(heard.soundSeconds, 0.5) << heard;
    EXPECT_NEAR(heard.frequency, 550, 30) << "the second track is heard: " << heard;
    // A screen reader hears the progress too: the slider's value has moved on.
    const QRegularExpressionMatch progress =
        QRegularExpression(QStringLiteral("\\|slider\\|播放进度\\|[^|\\n]*\\|(\\d+)"))
            .match(accessibilityTree());
    ASSERT_TRUE(progress.hasMatch());
    EXPECT_GT(progress.captured(1).toInt(), 5);

    // Pause fades for about a second before the stream is corked.
    playerctl({ QStringLiteral("pause") });
    EXPECT_TRUE(
        waitUntil([] { return !sinkInputs().isEmpty() && sinkInputs().at(0).corked; }, 5000));
    EXPECT_EQ(playerctl({ QStringLiteral("status") }), QStringLiteral("Paused"));
    EXPECT_TRUE(waitUntil([] { return playCaption() == QStringLiteral("继续"); }, 3000));
    // Pause while paused does nothing; play resumes.
    playerctl({ QStringLiteral("pause") });
    playerctl({ QStringLiteral("play") });
    EXPECT_TRUE(
        waitUntil([] { return !sinkInputs().isEmpty() && !sinkInputs().at(0).corked; }, 5000));
    EXPECT_TRUE(waitUntil(
        [] { return playerctl({ QStringLiteral("status") }) == QStringLiteral("Playing"); }, 3000));

    playerctl({ QStringLiteral("stop") });
    EXPECT_TRUE(waitUntil([] { return sinkInputs().isEmpty(); }, 5000)) << "the stream goes";
    EXPECT_EQ(playerctl({ QStringLiteral("status") }), QStringLiteral("Stopped"));
    EXPECT_TRUE(waitUntil([] { return playCaption() == QStringLiteral("播放"); }, 3000));

    // The play modes, both ways.
    playerctl({ QStringLiteral("shuffle"), QStringLiteral("On") });
    EXPECT_EQ(playerctl({ QStringLiteral("shuffle") }), QStringLiteral("On"));
    playerctl({ QStringLiteral("loop"), QStringLiteral("Track") });
    EXPECT_EQ(playerctl({ QStringLiteral("loop") }), QStringLiteral("Track"));
    EXPECT_EQ(playerctl({ QStringLiteral("shuffle") }), QStringLiteral("Off"))
        << "single loop unticks random";
}

// Desktops ask a media player for its state the moment its name appears on the bus, as
// Plasma's media controls do, and pass over a player that does not answer then. The player
// takes its name only once it answers: not while the start-up waits on its warning about a
// key that another program holds, and then with every question answered.
TEST_F(SessionBus, ThePlayersNameComesWithItsAnswers)
{
    OtherClient other;
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE(other.grab(other.keycode(kPauseKeysym), XCB_MOD_MASK_SHIFT));
    const auto answers = [] {
        QDBusMessage getAll = QDBusMessage::createMethodCall(
            QStringLiteral("org.mpris.MediaPlayer2.tarvelo"),
            QStringLiteral("/org/mpris/MediaPlayer2"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
        getAll << QStringLiteral("org.mpris.MediaPlayer2.Player");
        const QDBusMessage reply = QDBusConnection::sessionBus().call(getAll);
        return (reply.type() == QDBusMessage::ReplyMessage
                    ? qdbus_cast<QVariantMap>(reply.arguments().value(0))
                          .value(QStringLiteral("PlaybackStatus"))
                          .toString()
                    : reply.errorName())
            .toStdString();
    };
    const auto named = [] {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("org.mpris.MediaPlayer2.tarvelo"));
    };

    first.start({ track("a") });
    ASSERT_TRUE(waitUntil([] { return warningsShown() > 0; }, 10000)) << "no warning";
    if (named()) {
        EXPECT_EQ(answers(), "Stopped") << "the name came before the player";
    }
    xdotool({ QStringLiteral("key"), QStringLiteral("Return") });
    ASSERT_TRUE(waitUntil(named, 10000)) << "the player never took its name";
    EXPECT_EQ(answers(), "Stopped");
}

TEST_F(SessionBus, OpenUriAddsARow)
{
    startFirst({ track("a") });
    playerctl({ QStringLiteral("open"), QUrl::fromLocalFile(track("c")).toString() });
    QString tree;
    EXPECT_TRUE(waitUntil(
        [&] {
            return treeHas({ QStringLiteral("1:   a.mp3"), QStringLiteral("2:   c.mp3") }, &tree);
        },
        5000))
        << tree.toStdString();
    EXPECT_TRUE(sinkInputs().isEmpty()) << "opening adds, it does not play";
}

TEST_F(SessionBus, QuitTakesTheExitPathWithItsQuestion)
{
    startFirst({ track("a") });
    playerctl({ QStringLiteral("play") });
    ASSERT_TRUE(waitUntil([] { return sinkInputs().size() == 1; }, 5000));

    // While playing, Quit asks first; closing the question is Cancel and changes nothing.
    EXPECT_EQ(callRoot("Quit").exitCode, 0) << "the answer comes before the question";
    const auto question = waitForWindow(QStringLiteral("确认退出"), 5000);
    ASSERT_TRUE(question) << "no question while playing";
    runCommand(QStringLiteral("xdotool"),
               { QStringLiteral("windowactivate"), QStringLiteral("--sync"), *question });
    runCommand(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("Escape") });
    EXPECT_TRUE(waitUntil([] { return !findWindow(QStringLiteral("确认退出")); }, 3000));
    EXPECT_FALSE(first.waitForExit(500)) << "Cancel ended the program";
    EXPECT_EQ(playerctl({ QStringLiteral("status") }), QStringLiteral("Playing"));

    // Stopped, it ends at once after the fade, with code 0.
    playerctl({ QStringLiteral("stop") });
    ASSERT_TRUE(waitUntil([] { return sinkInputs().isEmpty(); }, 5000));
    callRoot("Quit");
    ASSERT_TRUE(first.waitForExit(5000)) << "still running after Quit";
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_FALSE(listsPlayer()) << "the name goes with the program";
}

TEST_F(SessionBus, RaiseBringsBackAMinimisedWindow)
{
    startFirst({});
    const auto viewable = [] {
        const auto w = findWindow(QStringLiteral("Tarvelo"));
        const auto g = w ? windowGeometry(*w) : std::nullopt;
        return g && g->viewable;
    };
    ASSERT_TRUE(waitUntil(viewable, 5000));
    runCommand(QStringLiteral("xdotool"),
               { QStringLiteral("windowminimize"), *findWindow(QStringLiteral("Tarvelo")) });
    ASSERT_TRUE(waitUntil([&] { return !viewable(); }, 5000)) << "minimising did not hide it";
    EXPECT_EQ(callRoot("Raise").exitCode, 0);
    EXPECT_TRUE(waitUntil(viewable, 5000)) << "Raise did not bring it back";
}

TEST_F(SessionBus, TransportCommandsRunInTheRunningCopy)
{
    startFirst({ track("a"), track("b") });
    const auto run = [](const QStringList &options) {
        const CommandResult r = tarvelo(options);
        EXPECT_EQ(r.exitCode, 0) << options.join(u' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    };
    const auto playing = [](const char *title) {
        return waitUntil(
            [&] {
                return sinkInputs().size() == 1 && !sinkInputs().at(0).corked &&
                       playerctl({ QStringLiteral("metadata"), QStringLiteral("title") }) ==
                           QLatin1String(title) &&
                       playCaption() == QStringLiteral("暂停");
            },
            5000);
    };

    run({ QStringLiteral("--play-pause") });
    EXPECT_TRUE(playing("a.mp3")) << "play from stopped";
    run({ QStringLiteral("--next") });
    EXPECT_TRUE(playing("b.mp3"));
    EXPECT_NEAR(recordSecond().frequency, 550, 30) << "the second track is heard";
    run({ QStringLiteral("--play-pause") });
    EXPECT_TRUE(waitUntil(
        [] {
            return !sinkInputs().isEmpty() && sinkInputs().at(0).corked &&
                   playCaption() == QStringLiteral("继续") &&
                   playbackStatus() == QStringLiteral("Paused");
        },
        5000))
        << "pause, after its fade";
    // In the order given: stopped first, then started again from the beginning; the other
    // way round would leave it stopped.
    run({ QStringLiteral("--stop"), QStringLiteral("--play-pause") });
    EXPECT_TRUE(playing("b.mp3"));
    EXPECT_EQ(playbackStatus(), QStringLiteral("Playing"));
    run({ QStringLiteral("--previous") });
    EXPECT_TRUE(playing("a.mp3"));
    run({ QStringLiteral("--stop") });
    EXPECT_TRUE(waitUntil(
        [] {
            return sinkInputs().isEmpty() && playCaption() == QStringLiteral("播放") &&
                   playbackStatus() == QStringLiteral("Stopped");
        },
        5000))
        << "the stream goes";
    EXPECT_TRUE(first.process().state() == QProcess::Running);
    EXPECT_EQ(mainWindowsShown(), 1);
}

// Without a running copy a transport command says so and starts nothing; it needs no display.
TEST_F(SessionBus, TransportCommandsWithoutARunningCopyStartNothing)
{
    for (const QStringList &options :
         { QStringList { QStringLiteral("--play-pause") },
           QStringList { QStringLiteral("--next"), QStringLiteral("--stop") } }) {
        SCOPED_TRACE(options.join(u' ').toStdString());
        const CommandResult r = tarvelo(options, { QStringLiteral("DISPLAY=") });
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("not running"))) << r.err.toStdString();
    }
    const CommandResult mixed = tarvelo({ QStringLiteral("--next"), track("a") });
    EXPECT_EQ(mixed.exitCode, 2) << mixed.err.toStdString();
    EXPECT_TRUE(mixed.err.contains(QStringLiteral("--next"))) << mixed.err.toStdString();

    QThread::msleep(500);
    EXPECT_FALSE(findWindow(QStringLiteral("Tarvelo")));
    EXPECT_FALSE(listsPlayer());
    EXPECT_TRUE(sinkInputs().isEmpty());
}

// Another program that holds the program's name and takes no hand-over: a new copy says so
// and ends, rather than running beside it.
TEST_F(SessionBus, ACopyNeverRunsBesideAnotherHolderOfTheName)
{
    const QString connection = QStringLiteral("another-holder");
    struct Disconnect
    {
        QString name;
        ~Disconnect() { QDBusConnection::disconnectFromBus(name); }
    } disconnect { connection };
    QDBusConnection holder = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection);
    ASSERT_TRUE(holder.registerService(QStringLiteral("io.github.tarvelo.tarvelo")));

    for (const QStringList &args :
         { QStringList { track("a") }, QStringList {}, QStringList { QStringLiteral("--next") } }) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const CommandResult r = tarvelo(args);
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("UnknownObject")) ||
                    r.err.contains(QStringLiteral("UnknownMethod")))
            << r.err.toStdString();
    }
    EXPECT_FALSE(findWindow(QStringLiteral("Tarvelo")));
}

// A second start brings the window back from the tray, shown and active; one with files
// only adds them.
TEST_F(SessionBus, ASecondStartShowsTheWindowHiddenInTheTray)
{
    // Hidden once it has faded in, so that it is seen opaque when it comes back.
    const auto window = startShown(first, { track("a") });
    ASSERT_TRUE(window);
    ASSERT_TRUE(minimise(*window)) << "not hidden to the tray";

    TarveloProcess withFiles;
    withFiles.start({ track("b") });
    ASSERT_TRUE(withFiles.waitForExit(10000));
    EXPECT_EQ(withFiles.exitCode(), 0);
    // The first copy has added the files before it answered: the window would be up by now.
    QThread::msleep(500);
    EXPECT_FALSE(viewable(*window)) << "files alone leave the window in the tray";

    TarveloProcess again;
    again.start();
    ASSERT_TRUE(again.waitForExit(10000)) << "the second start stayed";
    EXPECT_EQ(again.exitCode(), 0);
    EXPECT_TRUE(waitUntil([&] { return viewable(*window); }, 5000)) << "not shown";
    EXPECT_EQ(wmState(*window), QStringLiteral("Normal"));
    EXPECT_TRUE(waitUntil([&] { return activeWindow() == window->toLongLong(); }, 5000))
        << "not active: _NET_ACTIVE_WINDOW is 0x"
        << QString::number(activeWindow(), 16).toStdString();
    EXPECT_EQ(windowOpacity(*window), kOpaque);
    EXPECT_EQ(mainWindowsShown(), 1);
    QString tree;
    EXPECT_TRUE(treeHas({ QStringLiteral("1:   a.mp3"), QStringLiteral("2:   b.mp3") }, &tree))
        << tree.toStdString();
    EXPECT_FALSE(tree.contains(QStringLiteral("|3:"))) << tree.toStdString();
}

// Qt's own texts follow the desktop's language: the standard buttons of the exit question.
TEST_F(SessionBus, StandardButtonsSpeakTheLocalesLanguage)
{
    struct Case
    {
        const char *locale;
        const char *ok;
        const char *cancel;
    };
    for (const Case &c :
         { Case { "zh_CN.UTF-8", "确定", "取消" }, Case { "C.UTF-8", "OK", "Cancel" } }) {
        SCOPED_TRACE(c.locale);
        TarveloProcess program;
        program.start({ track("a") }, { QStringLiteral("LC_ALL=") + QLatin1String(c.locale),
                                        QStringLiteral("LANG=") + QLatin1String(c.locale),
                                        QStringLiteral("LANGUAGE=") });
        ASSERT_TRUE(waitForWindow(QStringLiteral("Tarvelo"), 10000));
        ASSERT_TRUE(waitUntil(&listsPlayer, 10000));
        playerctl({ QStringLiteral("play") });
        ASSERT_TRUE(waitUntil([] { return sinkInputs().size() == 1; }, 5000));
        // The box is looked for in the accessibility tree: xdotool, in the tests' C locale,
        // does not match a title that a program in another locale has set.
        callRoot("Quit");
        QString tree;
        EXPECT_TRUE(waitUntil(
            [&] {
                tree = accessibilityTree();
                return tree.contains(
                           QStringLiteral("push button|%1|").arg(QString::fromUtf8(c.ok))) &&
                       tree.contains(
                           QStringLiteral("push button|%1|").arg(QString::fromUtf8(c.cancel)));
            },
            5000))
            << tree.toStdString();
        EXPECT_TRUE(tree.contains(QString::fromUtf8("正在播放音乐，真的要退出吗？")))
            << "the program's own text stays as it is";
    }
}

// A running copy held up (stopped here; a long modal loop or a slow start hold it up the
// same way) takes the files a second copy hands over exactly once, in their order, however
// long the hold lasts, and the second copy waits for it instead of running on its own.
// These run on a desktop of their own, beside the other tests: see CMakeLists.txt.
class HeldCopy : public SessionBus
{
protected:
    void holdWhileHandingOver(int holdSeconds)
    {
        startFirst({ track("a") });
        const qint64 pid = first.process().processId();
        ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGSTOP), 0);
        struct Resume
        {
            qint64 pid;
            ~Resume() { ::kill(static_cast<pid_t>(pid), SIGCONT); }
        } resume { pid };

        TarveloProcess second;
        second.start({ track("b"), track("c") });
        for (int s = 0; s < holdSeconds; ++s) {
            ASSERT_FALSE(second.waitForExit(1000))
                << "the second copy ended after " << s << " s while the first was stopped, with "
                << second.exitCode();
        }
        EXPECT_EQ(mainWindowsShown(), 1) << "a second copy runs on its own";
        ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGCONT), 0);

        ASSERT_TRUE(second.waitForExit(10000)) << "no answer after the stop ended";
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        QString tree;
        EXPECT_TRUE(treeHas({ QStringLiteral("1:   a.mp3"), QStringLiteral("2:   b.mp3"),
                              QStringLiteral("3:   c.mp3") },
                            &tree))
            << tree.toStdString();
        // A call sent again would come after the first one.
        QThread::msleep(2000);
        tree = accessibilityTree();
        EXPECT_FALSE(tree.contains(QStringLiteral("|4:"))) << tree.toStdString();
        EXPECT_EQ(mainWindowsShown(), 1);
        EXPECT_TRUE(first.process().state() == QProcess::Running);
    }
};

// A holder that dies while a hand-over waits leaves the name free: the waiting copy then
// claims it and runs itself, with its own files.
TEST_F(HeldCopy, AWaitingCopyRunsItselfWhenTheHolderDies)
{
    startFirst({ track("a") });
    const qint64 pid = first.process().processId();
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGSTOP), 0);
    TarveloProcess second;
    second.start({ track("b") });
    ASSERT_FALSE(second.waitForExit(3000)) << "the second copy did not wait";
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    ASSERT_TRUE(first.waitForExit(5000));

    EXPECT_TRUE(waitUntil([] { return listsPlayer() && mainWindowsShown() == 1; }, 10000))
        << "the waiting copy did not take over";
    QString tree;
    EXPECT_TRUE(waitUntil([&] { return treeHas({ QStringLiteral("1:   b.mp3") }, &tree); }, 5000))
        << tree.toStdString();
    EXPECT_FALSE(tree.contains(QStringLiteral("|2:"))) << tree.toStdString();
    EXPECT_TRUE(second.process().state() == QProcess::Running);
}

TEST_F(HeldCopy, TakesFilesOnceAfterAStopOf12Seconds)
{
    holdWhileHandingOver(12);
}

// Longer than the session bus's default call timeout of 25 s.
TEST_F(HeldCopy, TakesFilesOnceAfterAStopOf40Seconds)
{
    holdWhileHandingOver(40);
}

} // namespace
} // namespace tarvelo::testing
