// Which action the captured periods call for at a clock reading, which seconds a tick has to
// match, and how wall-clock milliseconds become readings and timer delays.
#include "plantimes.h"
#include "schedule/matching.h"
#include "schedule/wallclock.h"

#include <gtest/gtest.h>

#include <array>

namespace tarvelo::schedule {
namespace {

using testing::Period;
using testing::plan;

// Texts to match, a clock reading, and the expected action with its period number (1 to 5, or 0
// when there is no action).
struct PeriodCase
{
    const char *what;
    QStringList times;
    ClockReading at;
    Action action;
    int period;
};

TEST(MatchPeriods, StartsBeforeEndsAndLowerPeriodsFirst)
{
    // Period 1 from 8:00:00 to 8:30:00, used by the first five cases.
    const Period eightToHalfPast = { "8", "0", "0", "8", "30", "0" };
    // Empty texts read as 0, so rows with no texts are periods from and to midnight. A start wins
    // over an end at the same reading: at 9:00:00, period 2 starts even though lower period 1 ends
    // then. Among equal actions the lowest period wins. Texts compare by number, so "05" matches
    // 5. Trailing junk counts for nothing, as "8a" reads as 8 and "-" as 0. A short or empty list
    // reads as all empty, so at midnight period 1 starts.
    const PeriodCase cases[] = {
        { "a start", plan({ { 1, eightToHalfPast } }), { 8, 0, 0 }, Action::Start, 1 },
        { "an end", plan({ { 1, eightToHalfPast } }), { 8, 30, 0 }, Action::End, 1 },
        { "a second later", plan({ { 1, eightToHalfPast } }), { 8, 0, 1 }, Action::None, 0 },
        { "another hour", plan({ { 1, eightToHalfPast } }), { 9, 0, 0 }, Action::None, 0 },
        { "the empty periods stand for midnight",
          plan({ { 1, eightToHalfPast } }),
          { 0, 0, 0 },
          Action::Start,
          2 },
        { "the end of period 1 against the start of period 2",
          plan({ { 1, { "7", "0", "0", "9", "0", "0" } },
                 { 2, { "9", "0", "0", "10", "0", "0" } },
                 { 3, { "1", "1", "1", "1", "1", "1" } },
                 { 4, { "1", "1", "1", "1", "1", "1" } },
                 { 5, { "1", "1", "1", "1", "1", "1" } } }),
          { 9, 0, 0 },
          Action::Start,
          2 },
        { "from equal to to: a start only",
          plan({ { 3, { "12", "0", "0", "12", "0", "0" } } }),
          { 12, 0, 0 },
          Action::Start,
          3 },
        { "two periods start together: the lower one",
          plan({ { 4, { "6", "5", "4", "", "", "" } }, { 2, { "6", "05", "04", "", "", "" } } }),
          { 6, 5, 4 },
          Action::Start,
          2 },
        { "two ends together: the lower one",
          plan({ { 5, { "1", "1", "1", "6", "5", "4" } },
                 { 3, { "1", "1", "1", "6", "5", "4" } },
                 { 1, { "1", "1", "1", "2", "2", "2" } },
                 { 2, { "1", "1", "1", "2", "2", "2" } },
                 { 4, { "1", "1", "1", "2", "2", "2" } } }),
          { 6, 5, 4 },
          Action::End,
          3 },
        { "values no clock shows never match",
          plan({ { 1, { "24", "60", "75", "-5", "99", "-" } },
                 { 2, { "1", "1", "1", "1", "1", "1" } },
                 { 3, { "1", "1", "1", "1", "1", "1" } },
                 { 4, { "1", "1", "1", "1", "1", "1" } },
                 { 5, { "1", "1", "1", "1", "1", "1" } } }),
          { 0, 0, 0 },
          Action::None,
          0 },
        { "texts as typed: 8a and a lone minus",
          plan({ { 1, { "8a", "-", "0", "", "", "" } } }),
          { 8, 0, 0 },
          Action::Start,
          1 },
        { "a short list counts as empty texts",
          QStringList { QStringLiteral("5") },
          { 5, 0, 0 },
          Action::Start,
          1 },
        { "an empty list: midnight", QStringList(), { 0, 0, 0 }, Action::Start, 1 },
    };
    for (const PeriodCase &c : cases) {
        // Only the action and the period number are checked for each case.
        const Match m = matchPeriods(c.times, c.at);
        EXPECT_EQ(m.action, c.action) << c.what;
        EXPECT_EQ(m.period, c.period) << c.what;
    }
}

struct SpanCase
{
    const char *what;
    // The last second that was matched, or nullopt before the first match.
    std::optional<std::int64_t> last;
    std::int64_t now;
    std::int64_t first, lastToMatch; // first > lastToMatch: none
};

// A jump forward of up to 11 seconds gives every missed second, in order (100 to 111 gives 101 to
// 111). A larger jump gives only the current second. A repeat or a step back of up to 10 seconds
// gives nothing, so no second is matched twice. Going back 11 seconds or more counts as the clock
// being set back and gives the current second.
TEST(SecondsToMatch, EverySecondOnceInOrder)
{
    const SpanCase cases[] = {
        { "nothing matched yet", std::nullopt, 500, 500, 500 },
        { "the next second", 100, 101, 101, 101 },
        { "one second skipped", 100, 102, 101, 102 },
        { "ten seconds skipped", 100, 111, 101, 111 },
        { "eleven skipped: the clock was set forward", 100, 112, 112, 112 },
        { "an hour forward", 100, 3700, 3700, 3700 },
        { "the same second again", 100, 100, 1, 0 },
        { "a second back", 100, 99, 1, 0 },
        { "ten seconds back", 100, 90, 1, 0 },
        { "eleven back: the clock was set back", 100, 89, 89, 89 },
        { "an hour back", 7200, 3600, 3600, 3600 },
    };
    for (const SpanCase &c : cases) {
        const SecondSpan s = secondsToMatch(c.last, c.now);
        // An expected first greater than lastToMatch means the span must be empty; first and last
        // are not checked then.
        if (c.first > c.lastToMatch) {
            EXPECT_TRUE(s.empty()) << c.what;
        } else {
            EXPECT_EQ(s.first, c.first) << c.what;
            EXPECT_EQ(s.last, c.lastToMatch) << c.what;
        }
    }
}

struct WallCase
{
    std::int64_t wallMs;
    std::int64_t second;
    ClockReading reading;
    int msToNext;
};

TEST(WallClock, SecondsReadingsAndTheNextBoundary)
{
    // Seconds in a day, used to build readings at the end of a day and far from 1970.
    constexpr std::int64_t day = 86400;
    // In these cases the second is the floor of wallMs / 1000: -1 ms is second -1. The reading is
    // that second wrapped into one day, so -1 shows 23:59:59. The delay is the time to the next
    // whole second plus 5 ms: 250 ms into a second gives 750 + 5 = 755, and 999 gives 1 + 5 = 6.
    const WallCase cases[] = {
        { 0, 0, { 0, 0, 0 }, 1005 },
        { 999, 0, { 0, 0, 0 }, 6 },
        { 1000, 1, { 0, 0, 1 }, 1005 },
        { (9 * 3600 + 5 * 60 + 3) * 1000 + 250, 9 * 3600 + 5 * 60 + 3, { 9, 5, 3 }, 755 },
        { (day - 1) * 1000 + 995, day - 1, { 23, 59, 59 }, 10 },
        { 20000 * day * 1000 + 1, 20000 * day, { 0, 0, 0 }, 1004 },
        // Before 1970 (a clock set far back): still the right second of the day.
        { -1, -1, { 23, 59, 59 }, 6 },
        { -1000, -1, { 23, 59, 59 }, 1005 },
        { -day * 1000 + 12 * 3600 * 1000, -day + 12 * 3600, { 12, 0, 0 }, 1005 },
    };
    for (const WallCase &c : cases) {
        EXPECT_EQ(localSecondOf(c.wallMs), c.second) << c.wallMs;
        // The reading is derived from the second, not from the milliseconds, so both steps are
        // checked together.
        const ClockReading r = readingOf(localSecondOf(c.wallMs));
        EXPECT_EQ(r.hour, c.reading.hour) << c.wallMs;
        EXPECT_EQ(r.minute, c.reading.minute) << c.wallMs;
        EXPECT_EQ(r.second, c.reading.second) << c.wallMs;
        // The delay depends only on the milliseconds within the current second.
        EXPECT_EQ(msUntilNextSecond(c.wallMs), c.msToNext) << c.wallMs;
    }
}

} // namespace
} // namespace tarvelo::schedule
