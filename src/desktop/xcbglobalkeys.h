#pragma once

#include "desktop/globalkeys.h"

#include <QAbstractNativeEventFilter>

#include <vector>
#include <xcb/xcb.h>

namespace tarvelo::desktop {

// System-wide hotkeys on X11: each combination is a passive key grab on the root window,
// taken once for every state of the lock modifiers (none, CapsLock, NumLock, both), since
// the server matches the modifier state exactly. Presses come back as key events through
// Qt's native event filter, on the GUI thread.
class XcbGlobalKeys final : public GlobalKeys, public QAbstractNativeEventFilter
{
public:
    // Grabs on `root` through `connection`, which stays the caller's. Presses are seen only
    // when `connection` is the application's own and the filter is installed
    // (makeSystemGlobalKeys does both).
    XcbGlobalKeys(xcb_connection_t *connection, xcb_window_t root);
    ~XcbGlobalKeys() override;
    XcbGlobalKeys(const XcbGlobalKeys &) = delete;
    XcbGlobalKeys &operator=(const XcbGlobalKeys &) = delete;

    std::vector<bool> grab(const std::vector<KeyBinding> &bindings) override;
    // Takes the combination of `modifiers` (HotkeyModifier bits) and the key of keysym
    // `sym` under `id`; true when every lock variant of it was granted.
    bool grabCombination(int id, int modifiers, xcb_keysym_t sym);
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    // The id of a key press with this key code and modifier state, 0 for none.
    int idOfPress(xcb_keycode_t code, std::uint16_t state) const;

private:
    struct Grab
    {
        int id;
        xcb_keycode_t code;
        std::uint16_t modifiers; // without the lock modifiers
        std::uint16_t locks;
    };

    std::uint16_t numLockMask() const;
    void ungrab(const std::vector<Grab> &grabs);

    xcb_connection_t *connection_;
    xcb_window_t root_;
    std::vector<Grab> grabs_;
};

} // namespace tarvelo::desktop
