/*
 * Wraps one XCB connection to the default display for tests that act as another X client. The
 * constructor finds the first screen's root window; after that, key symbols are resolved to codes,
 * and grabs are made and released on that root.
 */
#include "otherclient.h"

#include <cstdlib>
#include <xcb/xcb_keysyms.h>

namespace tarvelo::testing {

OtherClient::OtherClient()
    : c_(xcb_connect(nullptr, nullptr))
{
    // On a failed connection root_ stays none, which ok() reports.
    if (!xcb_connection_has_error(c_))
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
}

OtherClient::~OtherClient()
{
    xcb_disconnect(c_);
}

xcb_keycode_t OtherClient::keycode(xcb_keysym_t sym) const
{
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(c_);
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, sym);
    const xcb_keycode_t code = codes ? codes[0] : 0;
    std::free(codes);
    xcb_key_symbols_free(symbols);
    return code;
}

bool OtherClient::grab(xcb_keycode_t code, std::uint16_t modifiers)
{
    xcb_generic_error_t *e =
        xcb_request_check(c_, xcb_grab_key_checked(c_, 0, root_, modifiers, code,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    // Only whether an error came back matters; the error itself is released.
    std::free(e);
    return e == nullptr;
}

bool shiftPauseIsFreeOnX11()
{
    OtherClient other;
    if (!other.ok())
        return false;
    const xcb_keycode_t pause = other.keycode(0xff13); // XK_Pause
    // The grab lasts only until `other` disconnects on return, because the X server drops a
    // client's grabs when its connection closes.
    return pause != 0 && other.grab(pause, XCB_MOD_MASK_SHIFT);
}

void OtherClient::ungrab(xcb_keycode_t code, std::uint16_t modifiers)
{
    xcb_ungrab_key(c_, code, root_, modifiers);
    xcb_flush(c_);
}

} // namespace tarvelo::testing
