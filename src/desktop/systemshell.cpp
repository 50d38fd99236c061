/*
 * Passes each desktop request on: the tip to the tray entry, and the compositor, taskbar and
 * hotkey questions to the desktop functions of the same names.
 */
#include "desktop/systemshell.h"

#include "desktop/compositing.h"
#include "desktop/hotkeys.h"
#include "desktop/taskbar.h"
#include "desktop/tray.h"

namespace tarvelo::desktop {

void SystemShell::setTrayTip(const QString &text)
{
    tray_.setTrayTip(text);
}

bool SystemShell::composesTranslucentWindows()
{
    return compositingManagerRunning();
}

void SystemShell::keepOutOfTaskbar(QWidget &window)
{
    // Qualified, since the bare name would find this member and call it again.
    desktop::keepOutOfTaskbar(window);
}

bool SystemShell::runHotkey(AppContext &ctx, int id)
{
    return desktop::runHotkey(ctx, id);
}

} // namespace tarvelo::desktop
