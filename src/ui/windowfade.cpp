#include "ui/windowfade.h"

#include "services/clock.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

#include <cmath>

namespace tarvelo::ui {

void setWindowOpacity255(QWidget &window, int opacity)
{
    if (opacity < 0 || opacity > 255)
        opacity = 255;
    window.setWindowOpacity(opacity / 255.0);
}

int windowOpacity255(const QWidget &window)
{
    return static_cast<int>(std::lround(window.windowOpacity() * 255.0));
}

void pumpEvents(int ms, services::Clock &clock)
{
    if (ms <= 0)
        return;
    const auto handleAll = [] {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    };
    const std::int64_t t0 = clock.tickMs();
    for (;;) {
        handleAll();
        if (clock.tickMs() > t0 + ms)
            break;
        handleAll();
        // Sleep until something happens or the tick count moves: the loop costs no CPU time
        // while the window fades.
        clock.waitForEventsOrNextTick();
    }
}

namespace {

// One step of a fade. Qt hands its requests to the X server only when the event loop gets
// X events or syncs; waiting on a timer does neither, so without the sync the steps would
// pile up unseen and the window would jump from the first to the last.
void fadeStep(QWidget &window, int opacity, services::Clock &clock)
{
    setWindowOpacity255(window, opacity);
    QGuiApplication::sync();
    pumpEvents(1, clock);
}

} // namespace

void fadeInWindow(QWidget &window, services::Clock &clock)
{
    for (int i = 1; i <= 51; ++i)
        fadeStep(window, 5 * i, clock);
}

void fadeOutWindow(QWidget &window, services::Clock &clock)
{
    for (int i = 1; i <= 51; ++i)
        fadeStep(window, 255 - 5 * i, clock);
}

} // namespace tarvelo::ui
