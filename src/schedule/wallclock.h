#pragma once

#include <cstdint>

class QTimer;

namespace tarvelo::schedule {

// The hour, minute and second a clock shows.
struct ClockReading
{
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The local wall-clock second a reading in milliseconds falls in (rounded down, also before
// 1970), and what a clock shows during it.
std::int64_t localSecondOf(std::int64_t localWallMs);
ClockReading readingOf(std::int64_t localSecond);

// How long a timer waits from `localWallMs` to fire just after the next wall-clock second
// has begun: a few milliseconds in, so that a tick that comes a little early or late still
// reads the second it was meant for.
int msUntilNextSecond(std::int64_t localWallMs);

// Starts `timer` as a precise single shot for the next second. A timer re-armed this way at
// each tick follows the wall clock and never drifts, where a plain 1000 ms interval slides
// against it and now and then skips a second or sees one twice.
void armForNextSecond(QTimer &timer, std::int64_t localWallMs);

} // namespace tarvelo::schedule
