#include "schedule/matching.h"

#include "playback/transport.h"
#include "schedule/fieldvalue.h"
#include "services/mixer.h"
#include "state/context.h"
#include "state/sharedstate.h"
#include "volume/fades.h"

namespace tarvelo::schedule {

namespace {

constexpr int kPeriods = 5;

bool matchesAt(const QStringList &planTimes, int hourPos, ClockReading r)
{
    // Positions are 1-based: the minute and second of a period stand 5 and 10 further on.
    const auto field = [&](int pos) { return planTimes.value(pos - 1); };
    return fieldMatches(field(hourPos), r.hour) && fieldMatches(field(hourPos + 5), r.minute) &&
           fieldMatches(field(hourPos + 10), r.second);
}

void actOn(AppContext &ctx, std::int64_t second)
{
    const Match m = matchPeriods(ctx.state.planTimes, readingOf(second));
    switch (m.action) {
    case Action::None:
        break;
    case Action::Start:
        playback::nextCommand(ctx);
        break;
    case Action::End:
        volume::fadeOutVolume(ctx);
        playback::stopCommand(ctx);
        volume::putSavedLevelBack(ctx);
        break;
    }
}

} // namespace

Match matchPeriods(const QStringList &planTimes, ClockReading reading)
{
    for (int i = 1; i <= kPeriods; ++i)
        if (matchesAt(planTimes, i, reading))
            return { Action::Start, i };
    for (int i = 1; i <= kPeriods; ++i)
        if (matchesAt(planTimes, i + 15, reading))
            return { Action::End, i };
    return {};
}

SecondSpan secondsToMatch(std::optional<std::int64_t> lastMatched, std::int64_t now)
{
    if (!lastMatched)
        return { now, now };
    const std::int64_t last = *lastMatched;
    if (now > last)
        return now - last <= kMaxCatchUpSeconds + 1 ? SecondSpan { last + 1, now }
                                                    : SecondSpan { now, now };
    if (last - now <= kMaxCatchUpSeconds)
        return {};
    return { now, now };
}

void checkSchedule(AppContext &ctx, std::int64_t localSecond)
{
    std::optional<std::int64_t> &last = ctx.lastMatchedSecond;
    if (ctx.state.planActive != 1) {
        last.reset();
        return;
    }
    const SecondSpan span = secondsToMatch(last, localSecond);
    if (span.empty())
        return;
    // The last matched second is advanced before each action, and read again after it: an
    // action can run a modal loop (the add dialog of an empty list) in which later ticks
    // match the following seconds themselves, and those must not be matched again here.
    // Once a tick inside has matched anything, the seconds are its business: the clock may
    // have been set back meanwhile, and this tick's span then lies ahead of a clock that
    // has to reach it second by second.
    last = span.first - 1;
    while (ctx.state.planActive == 1 && last && *last < span.last) {
        const std::int64_t second = ++*last;
        actOn(ctx, second);
        if (last != second)
            break;
    }
}

} // namespace tarvelo::schedule
