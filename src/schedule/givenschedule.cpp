/*
 * Turns FROM-TO text into six two-digit fields and back, and loads given periods into the schedule
 * window. parseGivenPeriod checks the form with a regular expression, then checks each field
 * against its upper bound in kFields, and pads each field to two digits. givenPeriodText writes
 * all six fields out. takeGivenSchedule creates the window hidden if needed, fills its period
 * boxes, and recaptures planTimes when the schedule is running. It can also start the schedule
 * through toggleSchedule.
 */
#include "schedule/givenschedule.h"

#include "schedule/windowcommands.h"
#include "state/context.h"
#include "state/sharedstate.h"
#include "ui/schedulewindow.h"

#include <QPushButton>
#include <QRegularExpression>

namespace tarvelo::schedule {

namespace {

QString twoDigits(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

struct Field
{
    const char *name;
    int max;
};
// In the order of GivenPeriod::fields.
constexpr Field kFields[6] = { { "hour", 23 }, { "minute", 59 }, { "second", 59 },
                               { "hour", 23 }, { "minute", 59 }, { "second", 59 } };

} // namespace

std::optional<GivenPeriod> parseGivenPeriod(const QString &value, QString *problem)
{
    // Static, so the pattern is built once and shared by every call.
    static const QRegularExpression form(
        QStringLiteral("^(\\d{1,2}):(\\d\\d)(?::(\\d\\d))?-(\\d{1,2}):(\\d\\d)(?::(\\d\\d))?$"));
    const QRegularExpressionMatch m = form.match(value);
    if (!m.hasMatch()) {
        if (problem)
            *problem = QStringLiteral("FROM-TO must be two times H:MM or H:MM:SS, "
                                      "such as 8:00-9:30 or 21:15:30-23:00");
        return std::nullopt;
    }
    GivenPeriod period;
    for (int f = 0; f < 6; ++f) {
        const QString text = m.captured(f + 1);
        // A seconds group that took no part in the match captures empty and counts as 0:
        // "8:00-9:30" gives "08","00","00","09","30","00".
        const int v = text.isEmpty() ? 0 : text.toInt();
        // Only an upper bound is needed, since the pattern admits digits alone; "24:00-9:30" stops
        // here at the hour, 24 > 23.
        if (v > kFields[f].max) {
            if (problem)
                *problem = QStringLiteral("the %1 %2 is out of range (0 to %3)")
                               .arg(QLatin1String(kFields[f].name), text)
                               .arg(kFields[f].max);
            return std::nullopt;
        }
        period.fields[static_cast<std::size_t>(f)] = twoDigits(v);
    }
    return period;
}

QString givenPeriodText(const GivenPeriod &p)
{
    return QStringLiteral("%1:%2:%3-%4:%5:%6")
        .arg(p.fields[0], p.fields[1], p.fields[2], p.fields[3], p.fields[4], p.fields[5]);
}

void takeGivenSchedule(AppContext &ctx, const QList<GivenPeriod> &periods, bool start)
{
    createScheduleWindowHidden(ctx);
    ui::ScheduleWindow &w = *ctx.scheduleWindow;
    SharedState &s = ctx.state;
    if (!periods.isEmpty()) {
        // Box of field f of period i: position i + 5 f of planFields, as the window lays
        // them out.
        for (int i = 0; i < ui::ScheduleWindow::kPeriods; ++i)
            for (int f = 0; f < 6; ++f)
                w.periodBoxes[static_cast<std::size_t>(i + 5 * f)]->setText(
                    i < periods.size() ? periods[i].fields[static_cast<std::size_t>(f)]
                                       : QString());
        // A running schedule matches planTimes, not the boxes, so the new texts only take effect
        // once they are captured again.
        if (s.planActive == 1) {
            s.planTimes.clear();
            for (const QPointer<QLineEdit> &box : s.planFields)
                s.planTimes.append(box ? box->text() : QString());
        }
    }
    // The box is checked first because toggleSchedule reads its checked state to decide whether to
    // start.
    if (start && s.planActive != 1) {
        w.选择框_开始计划->setChecked(true);
        toggleSchedule(ctx);
    }
}

} // namespace tarvelo::schedule
