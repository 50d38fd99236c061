#include "services/clock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <thread>

namespace tarvelo::services {

namespace {

using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, SystemClock::kTicksPerSecond>>;

Ticks ticksNow()
{
    return std::chrono::duration_cast<Ticks>(std::chrono::steady_clock::now().time_since_epoch());
}

} // namespace

std::int64_t SystemClock::tickMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(ticksNow()).count();
}

void SystemClock::sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SystemClock::waitForEventsOrNextTick()
{
    using namespace std::chrono;
    const auto nextTick = steady_clock::time_point(ticksNow() + Ticks(1));
    // Rounded up, so that the timer never fires before the tick; a precise timer, since a
    // coarse one may be moved by up to 5 % of its interval.
    const auto wait = ceil<milliseconds>(nextTick - steady_clock::now());
    QTimer tick;
    tick.setSingleShot(true);
    tick.setTimerType(Qt::PreciseTimer);
    tick.start(std::max<milliseconds>(wait, milliseconds(1)));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

std::int64_t SystemClock::localWallMs()
{
    const QDateTime now = QDateTime::currentDateTime();
    return now.toMSecsSinceEpoch() + std::int64_t { now.offsetFromUtc() } * 1000;
}

} // namespace tarvelo::services
