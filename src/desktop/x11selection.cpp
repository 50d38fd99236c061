/*
 * Asks the X server whether any client owns a named selection, over the application's own xcb
 * connection. The name is first interned to an atom, and then that atom's owner is fetched; both
 * are blocking round trips.
 */
#include "desktop/x11selection.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace tarvelo::desktop {

namespace {

// xcb replies are malloc'd and belong to the caller, so this pointer frees them on every return
// path.
template <typename Reply> using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

} // namespace

bool x11SelectionOwned(const char *name)
{
    // Off X11 there is no server to ask, so the answer is false.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return false;
    const auto length = static_cast<std::uint16_t>(std::strlen(name));
    // A failed request yields a null reply, and the function returns false.
    const XcbReply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, length, name), nullptr), &std::free);
    if (!atom)
        return false;
    const XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr),
        &std::free);
    // XCB_NONE means that no client holds the selection.
    return owner && owner->owner != XCB_NONE;
}

} // namespace tarvelo::desktop
