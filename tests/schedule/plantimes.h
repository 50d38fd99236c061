#pragma once

// Building planTimes for the schedule tests.

#include <QString>
#include <QStringList>

#include <array>
#include <initializer_list>
#include <utility>

namespace tarvelo::testing {

// One period's six texts: from hour, minute, second, to hour, minute, second.
using Period = std::array<const char *, 6>;

// planTimes with the given periods (1 to 5) filled in and every other text empty.
inline QStringList plan(std::initializer_list<std::pair<int, Period>> periods)
{
    QStringList times(30);
    for (const auto &[i, p] : periods)
        for (int f = 0; f < 6; ++f)
            times[i - 1 + 5 * f] = QString::fromUtf8(p[static_cast<std::size_t>(f)]);
    return times;
}

} // namespace tarvelo::testing
