// The window fade's cost: wall time and CPU time of fading a shown window in and out, beside
// an idle event loop run for the same wall time, and beside a fade whose wait polls the
// tick count instead of sleeping, as the fade once did.
#include "services/clock.h"
#include "ui/windowfade.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <vector>

namespace {

using namespace tarvelo;

// CPU seconds of the whole process so far, user and system, all threads.
double cpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    auto s = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

struct Cost
{
    double wallMs = 0;
    double cpuMs = 0;
};

Cost measure(const std::function<void()> &work)
{
    QElapsedTimer wall;
    const double cpu0 = cpuSeconds();
    wall.start();
    work();
    return { double(wall.nsecsElapsed()) / 1e6, (cpuSeconds() - cpu0) * 1000.0 };
}

Cost median(std::vector<Cost> runs)
{
    auto mid = [&](auto member) {
        std::sort(runs.begin(), runs.end(),
                  [&](const Cost &a, const Cost &b) { return a.*member < b.*member; });
        return runs[runs.size() / 2].*member;
    };
    return { mid(&Cost::wallMs), mid(&Cost::cpuMs) };
}

// A clock whose wait returns at once: the fade then polls the tick count between its
// event handling, as it did before it waited.
class PollingClock final : public services::Clock
{
public:
    std::int64_t tickMs() override { return real.tickMs(); }
    void sleepMs(int ms) override { real.sleepMs(ms); }
    void waitForEventsOrNextTick() override {}
    std::int64_t localWallMs() override { return real.localWallMs(); }

    services::SystemClock real;
};

void idleFor(double ms)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(ms), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void print(const char *what, const Cost &c, const Cost &idle)
{
    std::printf("%-34s wall %7.1f ms  CPU %7.2f ms  (%5.2f %% of wall)  idle loop CPU %5.2f ms"
                "  ratio %6.2f\n",
                what, c.wallMs, c.cpuMs, 100.0 * c.cpuMs / c.wallMs, idle.cpuMs,
                idle.cpuMs > 0 ? c.cpuMs / idle.cpuMs : 0.0);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int runs =
        qEnvironmentVariableIntValue("RUNS") > 0 ? qEnvironmentVariableIntValue("RUNS") : 7;
    QWidget window;
    window.setWindowTitle(QStringLiteral("fade bench"));
    window.resize(244, 267);
    window.show();
    idleFor(500); // mapped, activated and painted

    services::SystemClock clock;
    PollingClock polling;
    std::vector<Cost> fadeIn, fadeOut, idleIn, idleOut, pollIn;
    for (int i = 0; i < runs; ++i) {
        fadeIn.push_back(measure([&] { ui::fadeInWindow(window, clock); }));
        idleIn.push_back(measure([&] { idleFor(fadeIn.back().wallMs); }));
        fadeOut.push_back(measure([&] { ui::fadeOutWindow(window, clock); }));
        idleOut.push_back(measure([&] { idleFor(fadeOut.back().wallMs); }));
        pollIn.push_back(measure([&] { ui::fadeInWindow(window, polling); }));
        ui::setWindowOpacity255(window, 0);
    }
    std::printf("platform %s, median of %d runs\n", qPrintable(QGuiApplication::platformName()),
                runs);
    print("fade-in (51 steps)", median(fadeIn), median(idleIn));
    print("fade-out (51 steps)", median(fadeOut), median(idleOut));
    print("fade-in, polling the tick count", median(pollIn), median(idleIn));
    return 0;
}
