#include "app/endsignals.h"
#include "app/shutdown.h"
#include "app/startup.h"
#include "guiapp.h"
#include "ui/windowfade.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace tarvelo {
namespace {

using testing::GuiApp;

const QString kQuestion = QStringLiteral("确认退出|正在播放音乐，真的要退出吗？");

void putPlayerIn(GuiApp &app, int state)
{
    app.player.state = state;
    app.player.log.clear();
}

struct CloseCase
{
    const char *what;
    int playState;
    std::optional<bool> answer; // none: no question may be asked
    bool closes;
};

TEST(ConfirmClose, AsksOnlyWhileATrackPlaysOrIsPaused)
{
    const CloseCase cases[] = {
        { "stopped", 0, std::nullopt, true },   { "playing, OK", 1, true, true },
        { "playing, Cancel", 1, false, false }, { "paused, OK", -1, true, true },
        { "paused, Cancel", -1, false, false },
    };
    for (const CloseCase &c : cases) {
        GuiApp app;
        ui::setWindowOpacity255(app.window, 255);
        putPlayerIn(app, c.playState);
        if (c.answer)
            app.dialogs.okAnswers.push_back(*c.answer);

        EXPECT_EQ(confirmClose(app.ctx), c.closes) << c.what;
        EXPECT_EQ(app.dialogs.asked(), c.answer ? QStringList { kQuestion } : QStringList())
            << c.what;
        if (c.closes) {
            EXPECT_EQ(ui::windowOpacity255(app.window), 0) << c.what << ": faded out";
        } else {
            EXPECT_EQ(ui::windowOpacity255(app.window), 255) << c.what << ": stays opaque";
            EXPECT_EQ(app.player.state, c.playState) << c.what << ": playback untouched";
            EXPECT_TRUE(app.player.log.isEmpty()) << c.what;
            EXPECT_FALSE(app.ctx.ending) << c.what;
        }
    }
}

TEST(ConfirmClose, ClosingTheQuestionBoxCountsAsCancel)
{
    GuiApp app;
    ui::setWindowOpacity255(app.window, 255);
    putPlayerIn(app, 1);
    // No answer queued: the double answers as a box closed by its title-bar button.
    EXPECT_FALSE(confirmClose(app.ctx));
    EXPECT_EQ(ui::windowOpacity255(app.window), 255);
    EXPECT_EQ(app.player.state, 1);
}

TEST(ConfirmClose, ASecondCloseDuringTheFadeOutEndsTheProgramOnce)
{
    GuiApp app;
    // The second close request comes in the middle of the fade-out, as a user pressing Alt+F4
    // twice would post it.
    bool armed = false;
    int reads = 0;
    app.clock.onTickRead = [&] {
        if (armed && ++reads == 40)
            QCoreApplication::postEvent(&app.window, new QCloseEvent);
    };
    AppContext &ctx = app.ctx;
    loadMainWindow(ctx);
    app.window.raiseFirstActivation();
    ASSERT_EQ(ui::windowOpacity255(app.window), 255);
    putPlayerIn(app, 0);
    armed = true;

    ASSERT_FALSE(ctx.ending);
    ASSERT_TRUE(app.window.handlers.canBeClosed);
    const bool closed = app.window.close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(closed);

    EXPECT_GE(reads, 40) << "the second request came during the fade";
    EXPECT_FALSE(app.window.isVisible());
    EXPECT_EQ(ui::windowOpacity255(app.window), 0);
    EXPECT_FALSE(app.tray.present());
    EXPECT_EQ(app.player.log, QStringList { QStringLiteral("StopPlayback") }) << "ended once";
}

TEST(ExitCommand, AsksWhilePlayingThenRemovesTheTrayIconAndEnds)
{
    GuiApp app;
    app.tray.setTrayTip(QStringLiteral("Tarvelo"));
    ui::setWindowOpacity255(app.window, 255);
    putPlayerIn(app, 1);

    app.dialogs.okAnswers.push_back(false);
    exitCommand(app.ctx);
    EXPECT_EQ(app.dialogs.asked(), QStringList { kQuestion });
    EXPECT_TRUE(app.tray.present());
    EXPECT_EQ(ui::windowOpacity255(app.window), 255);
    EXPECT_EQ(app.player.state, 1);

    app.dialogs.okAnswers.push_back(true);
    exitCommand(app.ctx);
    EXPECT_FALSE(app.tray.present());
    EXPECT_EQ(ui::windowOpacity255(app.window), 0);
    EXPECT_EQ(app.player.state, 0) << "the player's threads are stopped before the end";

    // Once ending, a further exit or close does nothing more.
    app.player.log.clear();
    exitCommand(app.ctx);
    EXPECT_FALSE(confirmClose(app.ctx));
    EXPECT_TRUE(app.player.log.isEmpty());
}

TEST(ExitCommand, WhileStoppedEndsWithoutAsking)
{
    GuiApp app;
    app.tray.setTrayTip(QStringLiteral("Tarvelo"));
    exitCommand(app.ctx);
    EXPECT_TRUE(app.dialogs.asked().isEmpty());
    EXPECT_FALSE(app.tray.present());
    EXPECT_TRUE(app.ctx.ending);
}

// A signal to end: the tray's exit without its question, also while a track plays.
TEST(ExitWithoutQuestion, EndsWhilePlayingWithoutAsking)
{
    GuiApp app;
    app.tray.setTrayTip(QStringLiteral("Tarvelo"));
    putPlayerIn(app, 1);
    exitWithoutQuestion(app.ctx);
    EXPECT_TRUE(app.dialogs.asked().isEmpty());
    EXPECT_FALSE(app.tray.present());
    EXPECT_TRUE(app.ctx.ending);
    EXPECT_TRUE(app.player.log.contains(QStringLiteral("StopPlayback")));
    EXPECT_EQ(ui::windowOpacity255(app.window), 0) << "the window faded out";

    // A second one while the program ends does nothing more.
    app.player.log.clear();
    exitWithoutQuestion(app.ctx);
    EXPECT_TRUE(app.player.log.isEmpty());
}

// SIGTERM, SIGINT and SIGHUP reach the event loop through the notifier, once per signal,
// and are seen at once by code that does not return to the loop. Once the catcher goes, the
// handlers from before it are back and the signal is forgotten, for the tests after this one.
TEST(EndSignals, ReachTheEventLoopAndAreSeenAtOnceWhileCaught)
{
    constexpr int kSignals[] = { SIGTERM, SIGINT, SIGHUP };
    struct sigaction before[3];
    for (int i = 0; i < 3; ++i) {
        struct sigaction ignore
        {};
        ignore.sa_handler = SIG_IGN;
        ASSERT_EQ(::sigaction(kSignals[i], &ignore, &before[i]), 0);
    }
    int calls = 0;
    {
        app::EndSignals catcher([&] { ++calls; });
        ASSERT_TRUE(catcher.catching());
        EXPECT_FALSE(app::endSignalCaught());
        for (const int signo : kSignals) {
            SCOPED_TRACE(signo);
            const int before = calls;
            ASSERT_EQ(::raise(signo), 0);
            EXPECT_TRUE(app::endSignalCaught());
            EXPECT_TRUE(QTest::qWaitFor([&] { return calls > before; }, 2000));
        }
        EXPECT_EQ(calls, 3);
    }
    EXPECT_FALSE(app::endSignalCaught());
    for (const int signo : kSignals) {
        SCOPED_TRACE(signo);
        struct sigaction now
        {};
        ASSERT_EQ(::sigaction(signo, nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler, SIG_IGN) << "the handler from before is back";
    }
    // Ignored as before: nothing reaches the catcher that has gone.
    ASSERT_EQ(::raise(SIGTERM), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(app::endSignalCaught());
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignals[i], &before[i], nullptr);
}

// Log-off while a track plays: the question, then either Cancel (nothing changes) or OK and
// the fade-out. The session may then end the program or go on after all.
class SessionEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        loadMainWindow(app.ctx);
        app.window.raiseFirstActivation();
        ASSERT_EQ(ui::windowOpacity255(app.window), 255);
        app.tray.setTrayTip(QStringLiteral("Tarvelo"));
        putPlayerIn(app, 1);
    }

    // What the session manager's order to end comes as: a quit request to the application.
    static void sessionEnds()
    {
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    }

    GuiApp app;
};

TEST_F(SessionEnd, CancelKeepsEverything)
{
    EXPECT_FALSE(confirmSessionEnd(app.ctx));
    EXPECT_EQ(app.dialogs.asked(), QStringList { kQuestion });
    EXPECT_EQ(ui::windowOpacity255(app.window), 255);
    EXPECT_FALSE(app.ctx.sessionEndWait.isActive());
    EXPECT_TRUE(app.player.log.isEmpty());
}

TEST_F(SessionEnd, ALogOffCancelledElsewhereBringsTheWindowBackAndClosingStillWorks)
{
    app.dialogs.okAnswers.push_back(true);
    EXPECT_TRUE(confirmSessionEnd(app.ctx));
    EXPECT_EQ(ui::windowOpacity255(app.window), 0);
    ASSERT_TRUE(app.ctx.sessionEndWait.isActive());
    EXPECT_EQ(app.ctx.sessionEndWait.interval(), kSessionEndWaitMs);
    EXPECT_EQ(app.player.state, 1) << "playback goes on until the session ends the program";

    // No order to end comes: the wait runs out.
    app.ctx.sessionEndWait.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.ctx.sessionEndWait.isActive(); }, 1000));
    EXPECT_EQ(ui::windowOpacity255(app.window), 255);
    EXPECT_FALSE(app.ctx.ending);

    // The window closes as ever: the question, then the end.
    app.dialogs.okAnswers.push_back(true);
    EXPECT_TRUE(confirmClose(app.ctx));
    EXPECT_EQ(app.dialogs.asked(), (QStringList { kQuestion, kQuestion }));
    EXPECT_EQ(ui::windowOpacity255(app.window), 0);
}

TEST_F(SessionEnd, ExitFromTheTrayWorksWhileTheProgramWaitsForTheSession)
{
    app.dialogs.okAnswers.push_back(true);
    ASSERT_TRUE(confirmSessionEnd(app.ctx));
    app.dialogs.okAnswers.push_back(true);
    exitCommand(app.ctx);
    EXPECT_TRUE(app.ctx.ending);
    EXPECT_FALSE(app.tray.present());
    EXPECT_EQ(app.player.state, 0);
    EXPECT_FALSE(app.ctx.sessionEndWait.isActive()) << "the window stays down";
}

TEST_F(SessionEnd, TheSessionEndingEndsTheProgramWithoutASecondQuestion)
{
    app.dialogs.okAnswers.push_back(true);
    ASSERT_TRUE(confirmSessionEnd(app.ctx));
    sessionEnds();
    EXPECT_EQ(app.dialogs.asked(), QStringList { kQuestion });
    EXPECT_TRUE(app.ctx.ending);
    EXPECT_FALSE(app.tray.present());
    EXPECT_EQ(app.player.log, QStringList { QStringLiteral("StopPlayback") });
    EXPECT_FALSE(app.ctx.sessionEndWait.isActive());
}

TEST(TrayIcon, OneEntryUpdatedInPlaceAndRemovedOnce)
{
    GuiApp app;
    app.tray.removeTrayIcon(); // without an entry: nothing
    EXPECT_FALSE(app.tray.present());
    app.tray.setTrayTip(QStringLiteral("Tarvelo"));
    QSystemTrayIcon *entry = app.tray.entry();
    app.tray.setTrayTip(QStringLiteral("播放中:a.mp3"));
    EXPECT_EQ(app.tray.entry(), entry);
    EXPECT_EQ(app.tray.tip(), QStringLiteral("播放中:a.mp3"));
    app.tray.removeTrayIcon();
    EXPECT_FALSE(app.tray.present());
}

} // namespace
} // namespace tarvelo
