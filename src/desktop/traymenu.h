#pragma once

#include <QPoint>
#include <QSize>

namespace tarvelo {
struct AppContext;
}

namespace tarvelo::desktop {

// Binds the main window's position-changed event to hideWhenMinimised and the tray icon's
// events to handleTrayEvent, and gives the tray icon the tray menu's items for a host that
// draws the entry's menu itself, renamed by refreshTrayMenu each time it shows them.
void connectTray(AppContext &ctx);

// Hides a minimised main window, taskbar entry and all: the tray icon is then the way
// back. A window that is not minimised stays as it is, and so does one while no tray host
// shows the icon: it is then minimised as any other window, with its taskbar entry.
void hideWhenMinimised(AppContext &ctx);

// The tray host went away: a window hidden to the tray comes back as an ordinary minimised
// window, in the taskbar.
void bringBackFromTray(AppContext &ctx);

// A tray event: type 1 (left click) shows the main window, type 3 (right click) opens the
// tray menu; any other type does nothing.
void handleTrayEvent(AppContext &ctx, int type);

// Shows the main window, restored and active, at its opacity: no fade.
void showMainWindow(AppContext &ctx);

// Renames the first tray item after the play button's caption, with its hotkey hint.
void refreshTrayMenu(AppContext &ctx);

// Refreshes the tray menu and opens it at the mouse pointer.
void showTrayMenu(AppContext &ctx);

// Where a menu of `size` opens for a right click at `pointer`: its top-right corner 5
// pixels left of and above the pointer. The menu is moved onto the screen when it would
// leave it.
QPoint trayMenuPlace(QSize size, QPoint pointer);

} // namespace tarvelo::desktop
