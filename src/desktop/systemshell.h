#pragma once

#include "state/desktopshell.h"

namespace tarvelo::desktop {

class TrayIcon;

// The desktop as the commands see it, served by the program's tray entry, the X11 window
// manager and compositor, and the hotkey table.
class SystemShell final : public DesktopShell
{
public:
    explicit SystemShell(TrayIcon &tray)
        : tray_(tray)
    {}

    void setTrayTip(const QString &text) override;
    bool composesTranslucentWindows() override;
    void keepOutOfTaskbar(QWidget &window) override;
    bool runHotkey(AppContext &ctx, int id) override;

private:
    TrayIcon &tray_;
};

} // namespace tarvelo::desktop
