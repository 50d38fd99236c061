#pragma once

namespace tarvelo::desktop {

// Whether some client owns the X selection `name` (a compositing manager _NET_WM_CM_S0, an
// XEmbed tray _NET_SYSTEM_TRAY_S0). A round trip to the X server only, never to the owner;
// false off X11.
bool x11SelectionOwned(const char *name);

} // namespace tarvelo::desktop
