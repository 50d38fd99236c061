#pragma once

#include "schedule/wallclock.h"

#include <QStringList>

#include <cstdint>
#include <optional>

namespace tarvelo {
struct AppContext;
}

namespace tarvelo::schedule {

// What the captured periods call for at one clock reading.
enum class Action { None, Start, End };
struct Match
{
    Action action = Action::None;
    int period = 0; // 1 to 5; 0 with Action::None
};

// Compares a reading with the five periods of `planTimes` (30 texts in the order of the
// period boxes: from-hour 1..5, from-minute 1..5, from-second 1..5, then the to-fields
// likewise). The start times of periods 1 to 5 come first, then their end times; the first
// period whose three fields all match decides. Texts missing from a short list count as
// empty, that is 0.
Match matchPeriods(const QStringList &planTimes, ClockReading reading);

// How many seconds a tick may find skipped and still match one by one: a volume fade, a
// busy or suspended moment. A larger jump is the clock being set.
inline constexpr int kMaxCatchUpSeconds = 10;

// The wall-clock seconds a tick at second `now` has to match, `first` to `last`; none when
// first > last.
struct SecondSpan
{
    std::int64_t first = 0;
    std::int64_t last = -1;
    bool empty() const { return first > last; }
};
// - nothing matched yet: `now` alone;
// - `now` follows the last matched second by at most kMaxCatchUpSeconds + 1: every second
//   after the last matched one up to `now`, so a skipped second is matched late but not
//   lost;
// - a larger jump forward: `now` alone (the clock was set forward; what lies between is
//   skipped);
// - `now` equal to the last matched second, or behind it by at most kMaxCatchUpSeconds:
//   none, since those seconds have been matched already (a second tick in one second, or
//   the clock trimmed back a little); matching goes on once the clock passes the last
//   matched second;
// - a larger jump back: `now` alone (the clock was set back: its periods act again).
SecondSpan secondsToMatch(std::optional<std::int64_t> lastMatched, std::int64_t now);

// The schedule's part of the main timer's tick, with the second the tick read. While the
// schedule runs it matches each second secondsToMatch names, in order, and runs what a
// match calls for: at a start `nextCommand`; at an end `fadeOutVolume`, `stopCommand` and
// the volume put back to the level from before the fade. At most one action per second.
// While the schedule does not run it forgets the last matched second.
void checkSchedule(AppContext &ctx, std::int64_t localSecond);

} // namespace tarvelo::schedule
