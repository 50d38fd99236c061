#pragma once

#include "desktop/hotkeys.h"
#include "desktop/tray.h"
#include "state/desktopshell.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace tarvelo::testing {

// The desktop as the commands see it, for the gui tier: the tip goes to a tray entry of the
// test's (a real one, whose host the test decides), the hotkeys run the program's table, and
// the compositor and the taskbar, which the offscreen platform has not, are the test's: it
// says whether windows are composed and reads which windows were kept out of the taskbar.
class FakeDesktopShell final : public DesktopShell
{
public:
    explicit FakeDesktopShell(desktop::TrayIcon &tray)
        : tray_(tray)
    {}

    void setTrayTip(const QString &text) override { tray_.setTrayTip(text); }
    bool composesTranslucentWindows() override { return composited; }
    void keepOutOfTaskbar(QWidget &window) override { keptOutOfTaskbar.append(&window); }
    bool runHotkey(AppContext &ctx, int id) override { return desktop::runHotkey(ctx, id); }

    bool composited = true;
    QList<QPointer<QWidget>> keptOutOfTaskbar;

private:
    desktop::TrayIcon &tray_;
};

} // namespace tarvelo::testing
