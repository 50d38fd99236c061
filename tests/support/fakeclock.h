#pragma once

#include "services/clock.h"

#include <QList>

namespace tarvelo::testing {

// Time that moves only when the program sleeps or waits for a tick: a wait jumps to the next
// tick of a 16 ms system clock at once. Sleeps are recorded, not waited for, and waits are
// counted.
class FakeClock final : public services::Clock
{
public:
    static constexpr std::int64_t kTickMs = 16;

    std::int64_t tickMs() override { return now - now % kTickMs; }
    void sleepMs(int ms) override
    {
        sleeps.append(ms);
        now += ms;
    }
    void waitForEventsOrNextTick() override
    {
        ++waits;
        now += kTickMs - now % kTickMs;
    }

    std::int64_t now = 1000;
    QList<int> sleeps;
    int waits = 0;
};

} // namespace tarvelo::testing
