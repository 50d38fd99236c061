#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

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

// One combination the program asks the desktop for.
struct KeyBinding
{
    int id = 0;        // what a press of it reports
    int modifiers = 0; // HotkeyModifier bits
    int key = 0;       // a HotkeyKey
    // The same combination as the backends name it: the key's X11 keysym, and the whole
    // combination as a desktop portal's preferred trigger (xkbcommon names, "SHIFT+Pause").
    std::uint32_t keysym = 0;
    QString trigger;
    // A stable name of what the keys do, by which a desktop that lets the user choose the
    // keys remembers that choice from one run to the next; and the words it shows for them.
    QString name;
    QString description;
};

// The desktop's system-wide key bindings: a combination taken here reaches the program
// whichever window has the keyboard, also while the program's windows are hidden.
class GlobalKeys
{
public:
    virtual ~GlobalKeys() = default;

    // Takes the combinations for the whole desktop, each under its id, all in one request:
    // some desktops ask the user once about all of a program's shortcuts. Returns one answer
    // per binding, in order: true when the system accepted it, false when it refused (another
    // program, or another copy of this one, holds the combination, the key is unknown here, or
    // the user declined). A refused combination holds nothing.
    virtual std::vector<bool> grab(const std::vector<KeyBinding> &bindings) = 0;

    // Called at once, on the GUI thread, for every press of a taken combination, with its
    // id; holding the keys down calls it again at the keyboard's repeat rate where the
    // desktop reports repeats (X11 does; a portal's desktop decides for itself).
    std::function<void(int id)> pressed;
};

// The facility of the desktop the program runs on. On a Wayland session, the desktop
// portal's global shortcuts where the portal offers them: X11 grabs there would see only
// the keys typed into the program's own XWayland windows. On an X11 session, X11 key grabs.
// Anywhere else one that refuses every combination.
std::unique_ptr<GlobalKeys> makeSystemGlobalKeys();

// The desktop portal's global shortcuts on the session bus, or nothing where the bus has no
// portal that offers them (or the program was built without D-Bus).
std::unique_ptr<GlobalKeys> makePortalGlobalKeys();

} // namespace tarvelo::desktop
