#pragma once

class QWidget;

namespace tarvelo::services {
class Clock;
}

namespace tarvelo::ui {

// A window's opacity as the program counts it: 0 invisible to 255 opaque. A value outside
// that range counts as 255. On X11 it becomes _NET_WM_WINDOW_OPACITY, which a compositing
// window manager applies; without one the window is simply seen at once.
void setWindowOpacity255(QWidget &window, int opacity);
int windowOpacity255(const QWidget &window);

// Handles events of the GUI thread until the tick count has moved past `ms` milliseconds
// from now, waiting for them in between. Timer ticks, feedback values and clicks run
// meanwhile. The tick count moves with the system tick, so pumpEvents(1) lasts until the
// next tick, and a 51-step fade takes 51 ticks: about 0.8 s.
void pumpEvents(int ms, services::Clock &clock);

// The 51-step opacity ramps: 5, 10, ... 255 and 250, 245, ... 0, pumping events after each.
void fadeInWindow(QWidget &window, services::Clock &clock);
void fadeOutWindow(QWidget &window, services::Clock &clock);

} // namespace tarvelo::ui
