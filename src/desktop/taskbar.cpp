#include "desktop/taskbar.h"

#include <QGuiApplication>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace tarvelo::desktop {

namespace {

// The X connection for a change to a hidden window's properties; none when the window is
// shown or the platform is not X11 itself (the offscreen platform offers an X11 interface
// without a connection).
xcb_connection_t *connectionForHidden(const QWidget &window)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") || window.isVisible())
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

} // namespace

void keepOutOfTaskbar(QWidget &window)
{
    xcb_connection_t *c = connectionForHidden(window);
    if (!c)
        return;
    const auto atom = [c](const char *name) {
        const xcb_intern_atom_cookie_t cookie =
            xcb_intern_atom(c, 0, static_cast<std::uint16_t>(qstrlen(name)), name);
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, cookie, nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t { XCB_ATOM_NONE };
        std::free(reply);
        return a;
    };
    // Qt adds its own states to these when it maps the window.
    const xcb_atom_t states[] = { atom("_NET_WM_STATE_SKIP_TASKBAR"),
                                  atom("_NET_WM_STATE_SKIP_PAGER") };
    const auto id = static_cast<xcb_window_t>(window.winId());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 2,
                        states);
    xcb_flush(c);
}

void mapNextTime(QWidget &window, bool minimised)
{
    xcb_connection_t *c = connectionForHidden(window);
    if (!c)
        return;
    // WM_HINTS is nine 32-bit fields (ICCCM 4.1.2.4): flags, input, initial_state and the
    // icon and group fields, each valid when its flag is set. The others are kept.
    constexpr std::uint32_t kStateHint = 1U << 1;
    constexpr std::uint32_t kNormalState = 1;
    constexpr std::uint32_t kIconicState = 3;
    const auto id = static_cast<xcb_window_t>(window.winId());
    std::uint32_t hints[9] = {};
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9), nullptr);
    if (reply && reply->format == 32) {
        const int n = std::min(xcb_get_property_value_length(reply) / 4, 9);
        std::memcpy(hints, xcb_get_property_value(reply), static_cast<std::size_t>(n) * 4);
    }
    std::free(reply);
    hints[0] |= kStateHint;
    hints[2] = minimised ? kIconicState : kNormalState;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9,
                        hints);
    xcb_flush(c);
}

} // namespace tarvelo::desktop
