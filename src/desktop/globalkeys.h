#pragma once

#include <functional>
#include <memory>

namespace tarvelo::desktop {

// Modifier bits of a hotkey, combined with |.
enum HotkeyModifier : int {
    kModCtrl = 1,
    kModShift = 2,
    kModAlt = 4,
};

// The keys the program binds, by their virtual-key codes.
enum HotkeyKey : int {
    kKeyPause = 19,
    kKeyPageUp = 33,
    kKeyPageDown = 34,
    kKeyEnd = 35,
};

// The desktop's system-wide key bindings: a combination taken here reaches the program
// whichever window has the keyboard, also while the program's windows are hidden.
class GlobalKeys
{
public:
    virtual ~GlobalKeys() = default;

    // Takes the combination for the whole desktop under `id`. True when the system accepted
    // it. False when it refused: another program, or another copy of this one, holds the
    // combination, or the key is unknown here. A refused combination holds nothing.
    virtual bool grab(int id, int modifiers, int key) = 0;

    // Called at once, on the GUI thread, for every press of a taken combination, with its
    // id; holding the keys down calls it again at the keyboard's repeat rate.
    std::function<void(int id)> pressed;
};

// The facility of the desktop the program runs on: X11 key grabs on the xcb platform; on
// any other platform one that refuses every combination.
std::unique_ptr<GlobalKeys> makeSystemGlobalKeys();

} // namespace tarvelo::desktop
