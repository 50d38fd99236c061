#pragma once

#include <cstdint>
#include <xcb/xcb.h>

namespace tarvelo::testing {

// A client of the test's own on the display, as another program would be: a connection to
// the X server that DISPLAY names, with which a test takes or tries key grabs.
class OtherClient
{
public:
    OtherClient();
    ~OtherClient();
    OtherClient(const OtherClient &) = delete;
    OtherClient &operator=(const OtherClient &) = delete;

    bool ok() const { return root_ != XCB_WINDOW_NONE; }
    xcb_connection_t *connection() const { return c_; }
    xcb_window_t root() const { return root_; }

    // The first key code of the key symbol; 0 when no key has it.
    xcb_keycode_t keycode(xcb_keysym_t sym) const;
    // One variant of a key grab on the root window; true when the server granted it.
    bool grab(xcb_keycode_t code, std::uint16_t modifiers);
    void ungrab(xcb_keycode_t code, std::uint16_t modifiers);

private:
    xcb_connection_t *c_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
};

// Whether another client may take Shift+Pause on the root window, i.e. no one holds an X11
// grab of it (the program on a Wayland session's terms must not).
bool shiftPauseIsFreeOnX11();

} // namespace tarvelo::testing
