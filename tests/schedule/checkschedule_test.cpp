// The schedule's matching as the main timer runs it: a fake wall clock, the real transport
// commands and volume fade on the player and mixer doubles.
#include "app/maintimer.h"
#include "guiapp.h"
#include "plantimes.h"
#include "playback/wiring.h"
#include "playlist/playlist.h"
#include "schedule/matching.h"

#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

namespace tarvelo::testing {
namespace {

constexpr std::int64_t kDayMs = 86400 * 1000LL;

// Local wall time in ms of a clock reading on day 0.
std::int64_t at(int h, int m, int s, int ms = 5)
{
    return ((h * 60LL + m) * 60 + s) * 1000 + ms;
}

// Four periods that never act, so that a case's own periods are the only ones that do (an
// empty period would start at midnight).
QStringList planWithOthersIdle(int i, Period p)
{
    const Period idle = { "99", "", "", "99", "", "" };
    QStringList times = plan({ { 1, idle }, { 2, idle }, { 3, idle }, { 4, idle }, { 5, idle } });
    for (int f = 0; f < 6; ++f)
        times[i - 1 + 5 * f] = QString::fromUtf8(p[static_cast<std::size_t>(f)]);
    return times;
}

class Matching : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.mixer.SelectMixerLine(services::Mixer::kMasterOutputLine);
        app.state.currentIndex = 1;
        playback::connectTransport(app.ctx);
        app.state.playlist = { QStringLiteral("/m/a.mp3"), QStringLiteral("/m/b.mp3"),
                               QStringLiteral("/m/c.mp3") };
        playlist::rebuildList(app.ctx);
    }

    void start(const QStringList &times)
    {
        app.state.planTimes = times;
        app.state.planActive = 1;
    }

    // A tick of the main timer at local wall time `wallMs`; the actions it ran, as "S" for
    // a start (the next-track command's PlayFile) and "E" for an end (StopPlayback).
    QString tick(std::int64_t wallMs)
    {
        app.clock.wall = wallMs;
        const qsizetype before = app.player.log.size();
        mainTimerTick(app.ctx);
        return actionsSince(before);
    }

    QString ticks(std::initializer_list<std::int64_t> times)
    {
        QString all;
        for (const std::int64_t t : times)
            all += tick(t);
        return all;
    }

    QString actionsSince(qsizetype from) const
    {
        QString actions;
        for (qsizetype i = from; i < app.player.log.size(); ++i) {
            if (app.player.log.at(i).startsWith(QLatin1String("PlayFile")))
                actions += QLatin1Char('S');
            else if (app.player.log.at(i) == QLatin1String("StopPlayback"))
                actions += QLatin1Char('E');
        }
        return actions;
    }

    GuiApp app;
};

struct TickCase
{
    const char *what;
    QStringList times;
    std::vector<std::int64_t> ticks; // local wall times of the ticks, in order
    const char *actions;
};

TEST_F(Matching, ActsOnceForEachMatchingSecond)
{
    const Period eightToHalfPast = { "8", "0", "0", "8", "30", "0" };
    const TickCase cases[] = {
        { "a start",
          planWithOthersIdle(1, eightToHalfPast),
          { at(7, 59, 59), at(8, 0, 0), at(8, 0, 1) },
          "S" },
        { "two ticks in one second act once",
          planWithOthersIdle(1, eightToHalfPast),
          { at(8, 0, 0, 2), at(8, 0, 0, 990) },
          "S" },
        { "a tick a little early, then the one meant for the second",
          planWithOthersIdle(1, eightToHalfPast),
          { at(7, 59, 59, 960), at(8, 0, 0, 3) },
          "S" },
        { "an end", planWithOthersIdle(1, eightToHalfPast), { at(8, 29, 59), at(8, 30, 0) }, "E" },
        { "the end of one period at the start of another: the start only",
          [] {
              QStringList t = planWithOthersIdle(2, { "9", "0", "0", "10", "0", "0" });
              t[0] = QStringLiteral("7"), t[15] = QStringLiteral("9");
              return t;
          }(),
          { at(9, 0, 0) },
          "S" },
        { "from equal to to: a start only",
          planWithOthersIdle(3, { "12", "", "", "12", "", "" }),
          { at(12, 0, 0), at(12, 0, 1) },
          "S" },
        { "an empty period starts at midnight, and its end never comes",
          planWithOthersIdle(4, { "", "", "", "", "", "" }),
          { at(23, 59, 59), at(0, 0, 0) + kDayMs, at(0, 0, 1) + kDayMs },
          "S" },
        { "skipped seconds are matched late, not lost",
          planWithOthersIdle(1, eightToHalfPast),
          { at(7, 59, 58), at(8, 0, 4) },
          "S" },
        { "a start and an end in skipped seconds act in order",
          planWithOthersIdle(1, { "8", "0", "1", "8", "0", "3" }),
          { at(8, 0, 0), at(8, 0, 9) },
          "SE" },
        { "a clock set forward past a period skips it",
          planWithOthersIdle(1, eightToHalfPast),
          { at(7, 59, 0), at(8, 1, 0) },
          "" },
        { "a clock set back an hour acts again",
          planWithOthersIdle(1, eightToHalfPast),
          { at(8, 0, 0), at(8, 0, 1), at(7, 0, 1), at(7, 59, 59), at(8, 0, 0), at(8, 0, 1) },
          "SS" },
        { "a clock trimmed back a second does not act twice",
          planWithOthersIdle(1, eightToHalfPast),
          { at(8, 0, 0), at(8, 0, 1), at(8, 0, 0, 500), at(8, 0, 1, 400), at(8, 0, 2) },
          "S" },
    };
    for (const TickCase &c : cases) {
        app.player.log.clear();
        app.ctx.lastMatchedSecond.reset();
        start(c.times);
        QString actions;
        for (const std::int64_t t : c.ticks)
            actions += tick(t);
        EXPECT_EQ(actions.toStdString(), c.actions) << c.what;
    }
}

TEST_F(Matching, TheEndFadesStopsAndPutsTheVolumeBack)
{
    start(planWithOthersIdle(1, { "8", "0", "0", "8", "30", "0" }));
    EXPECT_EQ(tick(at(8, 0, 0)).toStdString(), "S");
    EXPECT_EQ(app.window.按钮_播放->text(), QStringLiteral("暂停"));
    app.mixer.writes.clear();
    app.clock.sleeps.clear();

    EXPECT_EQ(tick(at(8, 30, 0)).toStdString(), "E");
    const QList<QPair<int, int>> writes = {
        { 58982, 58982 }, { 52429, 52429 }, { 45876, 45876 }, { 39323, 39323 },
        { 32770, 32770 }, { 26217, 26217 }, { 19664, 19664 }, { 13111, 13111 },
        { 6558, 6558 },   { 5, 5 },         { 0, 0 },         { 65535, 65535 },
    };
    EXPECT_EQ(app.mixer.writes, writes);
    EXPECT_EQ(app.clock.sleeps, QList<int>(10, 100));
    EXPECT_EQ(app.player.state, 0);
    EXPECT_EQ(app.window.按钮_播放->text(), QStringLiteral("播放"));
    EXPECT_EQ(app.state.savedVolume, 65535);
}

TEST_F(Matching, AnEndWhileNothingPlaysStillFadesAndStops)
{
    start(planWithOthersIdle(2, { "99", "", "", "6", "", "" }));
    EXPECT_EQ(tick(at(6, 0, 0)).toStdString(), "E");
    EXPECT_EQ(app.mixer.writes.size(), 12);
    EXPECT_EQ(app.mixer.writes.last(), qMakePair(65535, 65535));
}

TEST_F(Matching, ACancelledScheduleDoesNothingAndStartsAfreshWhenRestarted)
{
    start(planWithOthersIdle(1, { "8", "0", "0", "", "", "" }));
    EXPECT_EQ(tick(at(7, 59, 50)).toStdString(), "");
    app.state.planActive = 0;
    EXPECT_EQ(tick(at(8, 0, 0)).toStdString(), "");
    EXPECT_FALSE(app.ctx.lastMatchedSecond.has_value());
    // Started again a second later: what passed while cancelled is not caught up.
    app.state.planActive = 1;
    EXPECT_EQ(tick(at(8, 0, 1)).toStdString(), "");
}

// The next-track command of an empty list opens the add dialog, whose modal loop goes on
// handling ticks: those match the following seconds, and the tick that opened the dialog
// does not match them again when it returns.
TEST_F(Matching, TicksInsideTheAddDialogAreNotMatchedTwice)
{
    app.state.playlist.clear();
    playlist::rebuildList(app.ctx);
    start(plan({ { 1, { "8", "0", "1", "", "", "" } },
                 { 2, { "8", "0", "3", "", "", "" } },
                 { 3, { "8", "0", "4", "", "", "" } },
                 { 4, { "99", "", "", "99", "", "" } },
                 { 5, { "99", "", "", "99", "", "" } } }));
    int depth = 0;
    app.dialogs.whileOpen = [&](const ScriptedDialogs::Call &call) {
        if (call.kind != ScriptedDialogs::Kind::ChooseFiles)
            return;
        if (depth++ == 0) {
            tick(at(8, 0, 2));
            tick(at(8, 0, 3)); // opens the dialog again, one level deeper
            tick(at(8, 0, 5));
        }
        --depth;
    };
    tick(at(8, 0, 0));
    tick(at(8, 0, 4)); // a late tick: 8:00:01 to 8:00:04 are due, 8:00:01 opens the dialog
    EXPECT_EQ(app.dialogs.chooserTitles().size(), 3) << "8:00:01, 8:00:03 and 8:00:04, once each";
    EXPECT_EQ(app.ctx.lastMatchedSecond, schedule::localSecondOf(at(8, 0, 5)));
}

// The clock is set back an hour while the add dialog that a start opened is open (a
// time-zone change, NTP): the ticks inside match the seconds of the earlier hour as they
// come, and the tick that opened the dialog, returning, does not run through the hour back
// to back.
TEST_F(Matching, AClockSetBackInsideTheAddDialogMatchesNoSecondTwice)
{
    app.state.playlist.clear();
    playlist::rebuildList(app.ctx);
    // A start every second from 7:00:00 to 7:00:02, and one at 8:00:01.
    start(plan({ { 1, { "7", "0", "0", "", "", "" } },
                 { 2, { "7", "0", "1", "", "", "" } },
                 { 3, { "7", "0", "2", "", "", "" } },
                 { 4, { "8", "0", "1", "", "", "" } },
                 { 5, { "99", "", "", "99", "", "" } } }));
    bool inside = false;
    app.dialogs.whileOpen = [&](const ScriptedDialogs::Call &call) {
        if (call.kind != ScriptedDialogs::Kind::ChooseFiles || inside)
            return;
        inside = true;
        tick(at(6, 59, 59)); // the clock set back while the dialog waits
        tick(at(7, 0, 0));   // opens the dialog again, one level deeper
    };
    tick(at(8, 0, 0));
    tick(at(8, 0, 1)); // opens the dialog
    EXPECT_EQ(app.dialogs.chooserTitles().size(), 2) << "8:00:01 and 7:00:00, once each";
    EXPECT_EQ(app.ctx.lastMatchedSecond, schedule::localSecondOf(at(7, 0, 0)));
    // The clock goes on from there, and the seconds after it are matched as they come.
    tick(at(7, 0, 1));
    tick(at(7, 0, 2));
    EXPECT_EQ(app.dialogs.chooserTitles().size(), 4);
}

// A week of the main timer as the event loop would run it: each tick re-arms the timer for
// the next second, and the timer fires up to 5 % early or late against the delay it was
// given; an end's fade blocks for a second, after which an overdue timer fires at once.
// Every period's start and end must act exactly once a day, in order, and none late by
// more than a fade and a tick.
TEST_F(Matching, AWeekOfJitteryTicksMissesNothingAndActsNothingTwice)
{
    start(plan({
        { 1, { "8", "0", "0", "8", "0", "1" } },       // an end a second after its start
        { 2, { "12", "30", "15", "12", "30", "14" } }, // a start in the second after an end's fade
        { 3, { "23", "59", "59", "0", "0", "1" } },    // across midnight
        { 4, { "17", "0", "0", "17", "0", "2" } },
        { 5, { "6", "6", "6", "6", "6", "7" } },
    }));
    struct Expected
    {
        int secondOfDay;
        QChar action;
    };
    const auto sec = [](int h, int m, int s) { return (h * 60 + m) * 60 + s; };
    const Expected daily[] = {
        { sec(0, 0, 1), u'E' },    { sec(6, 6, 6), u'S' },  { sec(6, 6, 7), u'E' },
        { sec(8, 0, 0), u'S' },    { sec(8, 0, 1), u'E' },  { sec(12, 30, 14), u'E' },
        { sec(12, 30, 15), u'S' }, { sec(17, 0, 0), u'S' }, { sec(17, 0, 2), u'E' },
        { sec(23, 59, 59), u'S' },
    };
    constexpr int kDays = 7;

    std::mt19937 random(20261212);
    std::uniform_real_distribution<double> jitter(-0.05, 0.05);
    QTimer &timer = *app.window.时钟_音量;
    struct Seen
    {
        std::int64_t wallMs;
        QChar action;
    };
    std::vector<Seen> seen;
    app.clock.wall = 500;
    while (app.clock.wall < kDays * kDayMs) {
        const std::int64_t readAt = app.clock.wall;
        const QString actions = tick(readAt);
        for (const QChar a : actions)
            seen.push_back({ readAt, a });
        ASSERT_TRUE(timer.isSingleShot() && timer.isActive());
        const auto due = readAt + std::llround(timer.interval() * (1.0 + jitter(random)));
        app.clock.wall = std::max<std::int64_t>(due, app.clock.wall);
    }
    timer.stop();

    ASSERT_EQ(seen.size(), std::size(daily) * kDays) << "every action once a day";
    std::int64_t worstPlainLateness = 0;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const Expected &e = daily[i % std::size(daily)];
        const std::int64_t dueMs =
            (static_cast<std::int64_t>(i / std::size(daily)) * 86400 + e.secondOfDay) * 1000;
        EXPECT_EQ(seen[i].action, e.action) << "action " << i;
        if (seen[i].action != e.action)
            break; // the rest is out of step
        const std::int64_t late = seen[i].wallMs - dueMs;
        EXPECT_GE(late, 0) << "action " << i << " came before its second";
        EXPECT_LT(late, 2100) << "action " << i;
        // A start that follows no fade comes within its own second.
        const bool afterFade = e.secondOfDay == sec(12, 30, 15);
        if (!afterFade)
            worstPlainLateness = std::max(worstPlainLateness, late);
    }
    EXPECT_LT(worstPlainLateness, 100);
}

} // namespace
} // namespace tarvelo::testing
