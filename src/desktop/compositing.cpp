/*
 * Reports whether translucent windows are blended: only on xcb does the owner of the
 * compositing-manager selection decide.
 */
#include "desktop/compositing.h"

#include "desktop/x11selection.h"

#include <QGuiApplication>

namespace tarvelo::desktop {

bool compositingManagerRunning()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    return x11SelectionOwned("_NET_WM_CM_S0");
}

} // namespace tarvelo::desktop
