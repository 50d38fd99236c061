#pragma once

#include <cstdint>

namespace tarvelo::services {

// The system's millisecond tick count, a blocking sleep and the local wall clock. The volume
// fades sleep on the GUI thread without handling events, the window fade polls the tick
// count, and the schedule reads the wall clock; tests put a clock of their own in here to
// see all three without waiting.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual std::int64_t tickMs() = 0;
    virtual void sleepMs(int ms) = 0;
    // The local wall clock in milliseconds: the time since 1970-01-01 00:00 UTC plus the
    // local zone's offset from UTC at this moment, so that whole days of it end at local
    // midnight. It jumps when the user sets the clock or the zone's offset changes.
    virtual std::int64_t localWallMs() = 0;
};

// The real one: a monotonic clock and a thread sleep.
class SystemClock final : public Clock
{
public:
    std::int64_t tickMs() override;
    void sleepMs(int ms) override;
    std::int64_t localWallMs() override;
};

} // namespace tarvelo::services
