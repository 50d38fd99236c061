#pragma once

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace tarvelo {
struct AppContext;
}

namespace tarvelo::schedule {

// A schedule given from outside the windows: on the command line
// (`--period FROM-TO ... --start-schedule`), or handed over by a second copy.

// One period as its six boxes would hold it typed: from-hour, from-minute, from-second,
// to-hour, to-minute, to-second, two digits each ("08", "05", "00" ...).
struct GivenPeriod
{
    std::array<QString, 6> fields;
    bool operator==(const GivenPeriod &) const = default;
};

// As many periods as the schedule window has rows.
inline constexpr int kMaxGivenPeriods = 5;

// Reads FROM-TO, each a local time H:MM or H:MM:SS on the 24-hour clock ("8:00-9:30",
// "21:15:30-23:00"). Nothing, and `problem` set to what is wrong (in English, for a
// terminal), when the text has another form or a field is out of range.
std::optional<GivenPeriod> parseGivenPeriod(const QString &value, QString *problem = nullptr);

// The period as FROM-TO with every field written out ("08:05:00-09:30:00"); read back by
// parseGivenPeriod as the same period.
QString givenPeriodText(const GivenPeriod &period);

// Takes a given schedule, as a user at the schedule window would:
// - With periods, they replace all five rows: the first period's six boxes get the first
//   period's fields, and so on, and the rows after the last given are emptied. A schedule
//   that runs goes on with the new periods (they are captured again); one that does not
//   run is not started by this.
// - With `start`, the schedule is started as a click on "开始计划" starts it, when it does
//   not run yet: refused with the default sound when all 30 boxes are empty.
// The schedule window is created, hidden, when it does not exist yet; nothing shows it.
void takeGivenSchedule(AppContext &ctx, const QList<GivenPeriod> &periods, bool start);

} // namespace tarvelo::schedule
