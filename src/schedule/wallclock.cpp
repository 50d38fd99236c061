#include "schedule/wallclock.h"

#include <QTimer>

namespace tarvelo::schedule {

namespace {

constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;
// Past the boundary: enough for a timer that fires a little early (timer slack, the wall
// clock being slewed against the monotonic one) to land in the new second.
constexpr int kAfterBoundaryMs = 5;

// Division rounding toward minus infinity, so that times before 1970 fall in the right
// second and day.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

std::int64_t localSecondOf(std::int64_t localWallMs)
{
    return floorDiv(localWallMs, 1000);
}

ClockReading readingOf(std::int64_t localSecond)
{
    const auto ofDay =
        static_cast<int>(localSecond - floorDiv(localSecond, kSecondsPerDay) * kSecondsPerDay);
    return { ofDay / 3600, ofDay / 60 % 60, ofDay % 60 };
}

int msUntilNextSecond(std::int64_t localWallMs)
{
    const auto intoSecond = static_cast<int>(localWallMs - localSecondOf(localWallMs) * 1000);
    return 1000 - intoSecond + kAfterBoundaryMs;
}

void armForNextSecond(QTimer &timer, std::int64_t localWallMs)
{
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(msUntilNextSecond(localWallMs));
}

} // namespace tarvelo::schedule
