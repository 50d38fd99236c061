#pragma once

class QWidget;

namespace tarvelo::desktop {

// Asks the window manager to leave a top-level window out of the taskbar and the pager
// (_NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER on X11). Written on the unmapped
// window, before it is shown, and again before each showing, since a window manager drops
// it when the window is hidden; a window already shown, or a platform other than X11, is
// left as it is.
void keepOutOfTaskbar(QWidget &window);

} // namespace tarvelo::desktop
