#pragma once

#include "services/clock.h"

#include <QList>

#include <functional>

namespace tarvelo::testing {

// Time that moves only when the program sleeps, and by one millisecond at each reading, so
// that a loop polling the tick count always ends. Sleeps are recorded, not waited for. The
// wall clock moves with the sleeps and wherever the test sets it.
class FakeClock final : public services::Clock
{
public:
    std::int64_t tickMs() override
    {
        if (onTickRead)
            onTickRead();
        return now++;
    }
    void sleepMs(int ms) override
    {
        sleeps.append(ms);
        now += ms;
        wall += ms;
    }
    std::int64_t localWallMs() override { return wall; }

    std::int64_t now = 1000;
    // Local wall time in ms; 0 is midnight.
    std::int64_t wall = 0;
    QList<int> sleeps;
    // Runs at each reading of the tick count: a test's way to act in the middle of a loop
    // that polls it, such as a window fade.
    std::function<void()> onTickRead;
};

} // namespace tarvelo::testing
