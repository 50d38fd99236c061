#pragma once

namespace tarvelo::desktop {

// Whether the desktop blends translucent windows with what lies beneath them. On X11 that
// is so while a compositing manager owns the _NET_WM_CM_S0 selection; without one, the
// transparent pixels of a window show as black. Other platforms (Wayland, offscreen)
// always compose. Asked anew each time, since a compositor may start or stop during a run.
bool compositingManagerRunning();

} // namespace tarvelo::desktop
