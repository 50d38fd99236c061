// A schedule given from outside the windows (the command line, a second copy): reading the
// FROM-TO values, and taking them into the schedule window's boxes and the schedule.
#include "guiapp.h"
#include "schedule/givenschedule.h"
#include "schedule/windowcommands.h"
#include "ui/schedulewindow.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace tarvelo::testing {
namespace {

using schedule::GivenPeriod;

// Builds a GivenPeriod from six texts in the order from hour, minute, second, then to hour,
// minute, second. The cases below show what the parser yields: two-digit texts, with "00" for
// seconds that the value leaves out.
GivenPeriod period(const char *fh, const char *fm, const char *fs, const char *th, const char *tm,
                   const char *ts)
{
    // The outer braces build the GivenPeriod and the inner ones fill its fields, so the six texts
    // keep the order given.
    return { { QLatin1String(fh), QLatin1String(fm), QLatin1String(fs), QLatin1String(th),
               QLatin1String(tm), QLatin1String(ts) } };
}

TEST(GivenPeriod, ReadsFromAndToTimes)
{
    // One input with its expected result: a period when the value is accepted, or nullopt together
    // with a text that the problem message must contain.
    struct Case
    {
        const char *value;
        std::optional<GivenPeriod> period;
        const char *problemHas;
    };
    // "21:15:30-7:00" is accepted even though FROM is later than TO, and a one-digit hour is
    // padded to "07". A one-digit minute, a missing minute part, spaces around the dash, a leading
    // minus, a full-width digit or an empty value each fail with the FROM-TO message.
    const Case cases[] = {
        { "8:00-9:30", period("08", "00", "00", "09", "30", "00"), "" },
        { "08:05:07-23:59:59", period("08", "05", "07", "23", "59", "59"), "" },
        { "0:00-0:00:01", period("00", "00", "00", "00", "00", "01"), "" },
        { "21:15:30-7:00", period("21", "15", "30", "07", "00", "00"), "" },
        { "24:00-25:00", std::nullopt, "the hour 24 is out of range (0 to 23)" },
        { "8:60-9:00", std::nullopt, "the minute 60 is out of range (0 to 59)" },
        { "8:00-9:00:60", std::nullopt, "the second 60 is out of range (0 to 59)" },
        { "8:00", std::nullopt, "FROM-TO" },
        { "8-9", std::nullopt, "FROM-TO" },
        { "8:0-9:00", std::nullopt, "FROM-TO" },
        { "8:00-", std::nullopt, "FROM-TO" },
        { "-8:00-9:00", std::nullopt, "FROM-TO" },
        { "8:00 - 9:00", std::nullopt, "FROM-TO" },
        { "８:00-9:00", std::nullopt, "FROM-TO" },
        { "", std::nullopt, "FROM-TO" },
    };
    for (const Case &c : cases) {
        // Each failure then names the value that was being parsed.
        SCOPED_TRACE(c.value);
        QString problem;
        // The problem text is passed out through the pointer, so one call gives both the period
        // and the reason it was refused.
        const auto p = schedule::parseGivenPeriod(QString::fromUtf8(c.value), &problem);
        EXPECT_EQ(p, c.period);
        // The problem is printed so that a failed substring check shows the whole message.
        EXPECT_TRUE(problem.contains(QLatin1String(c.problemHas))) << problem.toStdString();
        if (p) {
            // Round trip: the text made from an accepted period must parse back to the same
            // period. Here it is parsed without a problem pointer.
            EXPECT_EQ(schedule::parseGivenPeriod(schedule::givenPeriodText(*p)), p)
                << schedule::givenPeriodText(*p).toStdString();
        }
    }
}

class GivenSchedule : public ::testing::Test
{
protected:
    // The current texts of the 30 boxes in planFields order. A "?" marks a box whose QPointer has
    // gone null, so a destroyed box fails the comparison instead of crashing.
    QStringList boxes() const
    {
        QStringList texts;
        for (const QPointer<QLineEdit> &b : app.state.planFields)
            texts << (b ? b->text() : QStringLiteral("?"));
        return texts;
    }
    // The 30 texts of `periods` in planFields order, rows after the last empty.
    static QStringList texts(const QList<GivenPeriod> &periods)
    {
        // Starts as 30 empty texts, so rows without a period stay empty.
        QStringList t(30);
        // Field f of period i goes to i + 5 * f, the layout of planFields and planTimes. For
        // example, the to-minute (f = 4) of the second period (i = 1) lands at 21.
        for (int i = 0; i < periods.size(); ++i)
            for (int f = 0; f < 6; ++f)
                t[i + 5 * f] = periods[i].fields[static_cast<std::size_t>(f)];
        return t;
    }

    // Gives each test a fresh context, state, dialogs and window, so no schedule carries over
    // between tests.
    GuiApp app;
};

TEST_F(GivenSchedule, PeriodsFillTheRowsOfAHiddenWindowAndStartTheSchedule)
{
    const QList<GivenPeriod> periods = { period("08", "00", "00", "09", "30", "00"),
                                         period("14", "15", "00", "17", "00", "30") };
    // The last argument asks for a start as well as for the boxes to be filled.
    schedule::takeGivenSchedule(app.ctx, periods, true);
    // The window is created to hold the boxes even though no one opened it.
    ASSERT_TRUE(app.ctx.scheduleWindow);
    ui::ScheduleWindow &w = *app.ctx.scheduleWindow;
    EXPECT_FALSE(w.isVisible()) << "nothing shows the window";
    EXPECT_EQ(boxes(), texts(periods));
    // Started: planTimes now holds a snapshot of the box texts, in the same order.
    EXPECT_EQ(app.state.planActive, 1);
    EXPECT_EQ(app.state.planTimes, texts(periods));
    EXPECT_TRUE(w.选择框_开始计划->isChecked());
    EXPECT_EQ(w.选择框_开始计划->text(), QStringLiteral("取消计划"));
    // While the schedule runs, the clear button and the period boxes are disabled.
    EXPECT_FALSE(w.按钮_清空时段->isEnabled());
    EXPECT_FALSE(w.fromHour(1)->isEnabled());
    // A start with periods gives no beep; compare the refused start below.
    EXPECT_EQ(app.dialogs.beeps(), 0);
}

TEST_F(GivenSchedule, PeriodsAloneFillTheBoxesAndStartNothing)
{
    const QList<GivenPeriod> periods = { period("06", "30", "00", "07", "00", "00") };
    // Without a start, planTimes is never captured, so it stays empty.
    schedule::takeGivenSchedule(app.ctx, periods, false);
    EXPECT_EQ(boxes(), texts(periods));
    EXPECT_EQ(app.state.planActive, 0);
    EXPECT_TRUE(app.state.planTimes.isEmpty());
    EXPECT_EQ(app.ctx.scheduleWindow->选择框_开始计划->text(), QStringLiteral("开始计划"));
}

TEST_F(GivenSchedule, AStartWithEveryBoxEmptyIsRefusedAsTheButtonRefusesIt)
{
    // An empty list leaves every box empty, so the start is refused with one beep, the same as a
    // click on 选择框_开始计划.
    schedule::takeGivenSchedule(app.ctx, {}, true);
    EXPECT_EQ(app.state.planActive, 0);
    EXPECT_EQ(app.dialogs.beeps(), 1);
    EXPECT_FALSE(app.ctx.scheduleWindow->选择框_开始计划->isChecked());
}

// A second copy hands over new periods: they replace all five rows, and a schedule that runs
// goes on with them; a start while it runs changes nothing else.
TEST_F(GivenSchedule, NewPeriodsReplaceTheRowsAndARunningScheduleTakesThem)
{
    schedule::takeGivenSchedule(app.ctx,
                                { period("01", "00", "00", "02", "00", "00"),
                                  period("03", "00", "00", "04", "00", "00"),
                                  period("05", "00", "00", "06", "00", "00") },
                                true);
    // Three periods fill rows 1 to 3 and start the schedule; the next call must replace all of
    // them.
    ASSERT_EQ(app.state.planActive, 1);
    const QList<GivenPeriod> next = { period("10", "00", "00", "11", "00", "00") };
    schedule::takeGivenSchedule(app.ctx, next, true);
    // Rows 2 and 3 from the first call are emptied too, because texts(next) is empty there.
    EXPECT_EQ(boxes(), texts(next));
    EXPECT_EQ(app.state.planTimes, texts(next));
    EXPECT_EQ(app.state.planActive, 1);
    EXPECT_EQ(app.ctx.scheduleWindow->选择框_开始计划->text(), QStringLiteral("取消计划"));

    // Without periods, a start of a running schedule leaves it as it is.
    schedule::takeGivenSchedule(app.ctx, {}, true);
    // The empty list neither clears the boxes nor takes a new snapshot.
    EXPECT_EQ(app.state.planTimes, texts(next));
    EXPECT_EQ(app.state.planActive, 1);

    // The schedule button shows the window that was made hidden.
    schedule::openScheduleWindow(app.ctx);
    // The same window that takeGivenSchedule made hidden is now shown.
    EXPECT_TRUE(app.ctx.scheduleWindow->isVisible());
}

} // namespace
} // namespace tarvelo::testing
