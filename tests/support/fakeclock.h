#pragma once

#include "services/clock.h"

#include <QList>

#include <functional>

namespace tarvelo::testing {

// Time that moves only when the program sleeps or waits for a tick: a wait jumps to the next
// tick of a 16 ms system clock at once. Sleeps are recorded, not waited for, and waits are
// counted. The wall clock moves with the sleeps and waits, and wherever the test sets it.
class FakeClock final : public services::Clock
{
public:
    static constexpr std::int64_t kTickMs = 16;

    std::int64_t tickMs() override
    {
        if (onTickRead)
            onTickRead();
        return now - now % kTickMs;
    }
    void sleepMs(int ms) override
    {
        sleeps.append(ms);
        now += ms;
        wall += ms;
    }
    void waitForEventsOrNextTick() override
    {
        ++waits;
        const std::int64_t step = kTickMs - now % kTickMs;
        now += step;
        wall += step;
    }
    std::int64_t localWallMs() override { return wall; }

    std::int64_t now = 1000;
    // Local wall time in ms; 0 is midnight.
    std::int64_t wall = 0;
    QList<int> sleeps;
    int waits = 0;
    // Runs at each reading of the tick count: a test's way to act in the middle of a loop
    // that polls it, such as a window fade.
    std::function<void()> onTickRead;
};

} // namespace tarvelo::testing
