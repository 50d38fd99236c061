#pragma once

class QString;
class QWidget;

namespace tarvelo {

struct AppContext;

// What the commands ask of the desktop around the program: the tray entry's tip, whether
// translucent windows are composed, the taskbar, and the hotkeys' commands. The desktop
// integration fills it in at start-up; the commands reach the desktop through it alone.
class DesktopShell
{
public:
    virtual ~DesktopShell() = default;

    // Shows the tray entry with this tip: the first call adds the entry, later ones update
    // it.
    virtual void setTrayTip(const QString &text) = 0;

    // Whether the desktop blends translucent windows with what lies beneath them; asked
    // anew each time, since a compositor may start or stop during a run.
    virtual bool composesTranslucentWindows() = 0;

    // Asks the window manager to leave a top-level window out of the taskbar and the pager,
    // before the window is shown.
    virtual void keepOutOfTaskbar(QWidget &window) = 0;

    // Runs the command of the hotkey whose registration id is `id`; false when no hotkey
    // has it. Ids of 0 (a refused registration) never match.
    virtual bool runHotkey(AppContext &ctx, int id) = 0;
};

} // namespace tarvelo
