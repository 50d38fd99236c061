/*
 * Reads the X connection's error flag without a round trip; with no application or a non-X11
 * platform, the answer is false.
 */
#include "desktop/displaylink.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

namespace tarvelo::desktop {

bool displayConnectionLost()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    return c && xcb_connection_has_error(c) != 0;
}

} // namespace tarvelo::desktop
