#pragma once

class QWidget;

namespace tarvelo::desktop {

// Asks the window manager to leave a top-level window out of the taskbar and the pager
// (_NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER on X11). Written on the unmapped
// window, before it is shown, and again before each showing, since a window manager drops
// it when the window is hidden; a window already shown, or a platform other than X11, is
// left as it is.
void keepOutOfTaskbar(QWidget &window);

// Tells the window manager in which state to map a hidden top-level window when it is next
// shown: minimised or on screen (WM_HINTS' initial state on X11). Qt writes that state only
// when its own record of the window's state changes, which a minimising by the window
// manager does not do, so a hidden window would otherwise be mapped in whatever state was
// written last. A window already shown, or a platform other than X11, is left as it is.
void mapNextTime(QWidget &window, bool minimised);

} // namespace tarvelo::desktop
