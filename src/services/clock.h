#pragma once

#include <cstdint>

namespace tarvelo::services {

// The system's tick count, a blocking sleep, a wait for the next tick and the local wall
// clock. The volume fades sleep on the GUI thread without handling events; the window fade
// waits for ticks while it handles them; the schedule reads the wall clock. Tests put a
// clock of their own in here to see all of it without waiting.
class Clock
{
public:
    virtual ~Clock() = default;

    // Milliseconds since an arbitrary start. The count moves only at each tick of the system
    // clock, as a desktop system's tick count does: a loop waiting for it to move waits for
    // the next tick.
    virtual std::int64_t tickMs() = 0;

    // Blocks the calling thread for `ms` milliseconds without handling events.
    virtual void sleepMs(int ms) = 0;

    // Blocks the GUI thread until events arrive, which it then handles, or until the tick
    // count has moved on, whichever comes first. It never returns at once for no reason, so
    // that a loop over it does not spin.
    virtual void waitForEventsOrNextTick() = 0;

    // The local wall clock in milliseconds: the time since 1970-01-01 00:00 UTC plus the
    // local zone's offset from UTC at this moment, so that whole days of it end at local
    // midnight. It jumps when the user sets the clock or the zone's offset changes.
    virtual std::int64_t localWallMs() = 0;
};

// The real one: a monotonic clock read at the granularity of a 64 Hz system tick
// (15.625 ms, so the count moves by 15 or 16), a thread sleep, and a wait on Qt's event
// dispatcher with a timer set for the next tick; the wall clock is QDateTime's local time.
class SystemClock final : public Clock
{
public:
    static constexpr std::int64_t kTicksPerSecond = 64;

    std::int64_t tickMs() override;
    void sleepMs(int ms) override;
    void waitForEventsOrNextTick() override;
    std::int64_t localWallMs() override;
};

} // namespace tarvelo::services
