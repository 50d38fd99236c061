#pragma once

// KDE Plasma on Wayland driven from outside, as a user drives it: the workspace as KWin
// draws it (its screenshot interface), and pointer and keys put into KWin through its
// fake-input interface (tests/support/fakeinput.c), which reach Plasma's own panel and the
// menus it draws. The desktop comes from scripts/lib/shells.sh.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QStringList>

#include <optional>
#include <string>

namespace tarvelo::testing {

// Whether the fake-input client was built: the build found KWin's protocol description
// (plasma-wayland-protocols) and the Wayland client library.
bool haveFakeInput();

// Runs the fake-input client with `commands`, e.g. { "move", "640", "300", "click",
// "right" } or { "key", "108", "28" } (evdev key codes): KWin has taken each one before the
// next is sent. False, with what the client said in `failure`, when it could not.
bool fakeInput(const QStringList &commands, std::string *failure = nullptr);

// The workspace as KWin draws it, through org.kde.KWin.ScreenShot2. A null image, with the
// reason in `failure`, when KWin gives none.
QImage kwinScreenshot(std::string *failure = nullptr);

// The bounding box of the pixels of `area` in which `a` and `b` differ; empty when none do.
QRect changedArea(const QImage &a, const QImage &b, const QRect &area);

// Plasma's panel: its default one, along the bottom edge of the screen.
QRect panelArea(const QImage &screenshot);

// The centre of the program's icon in the system tray of Plasma's panel on `screenshot`. The
// tray is at the panel's right end, right of the task manager, which shows the same icon
// for the program's window.
std::optional<QPoint> trayIconIn(const QImage &screenshot);

// Clicks the pointer button `button` ("left", "right" or "middle") on the point `at`.
bool clickOn(const QPoint &at, const QString &button, std::string *failure = nullptr);

// Waits up to `timeoutMs` for the program's icon in Plasma's tray, on a workspace that has
// stopped changing, and clicks `button` on it, as a user who looks first and then clicks.
// The icon's centre, and in `before` the workspace before the click; or nothing, with what
// came instead in `failure`.
std::optional<QPoint> clickTrayIcon(const QString &button, std::string &failure,
                                    QImage *before = nullptr, int timeoutMs = 10000);

// Right-clicks the program's icon in the tray and waits for Plasma to draw the item's menu
// over the workspace, with nothing else changing there: a new area of at least a menu's
// size above the icon that has stopped changing. Its bounding box, and the icon's centre in
// `icon`; or nothing, with what came instead in `failure`.
std::optional<QRect> openTrayMenu(std::string &failure, QPoint *icon = nullptr,
                                  int timeoutMs = 10000);

} // namespace tarvelo::testing
