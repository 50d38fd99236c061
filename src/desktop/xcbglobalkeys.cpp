#include "desktop/xcbglobalkeys.h"

#include <QByteArray>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <xcb/xcb_keysyms.h>

namespace tarvelo::desktop {

namespace {

// Key symbols (X11/keysymdef.h) of the keys the program binds.
constexpr xcb_keysym_t kSymNumLock = 0xff7f;

// The modifiers that decide whether a press matches; the lock modifiers do not.
constexpr std::uint16_t kMatchedModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

std::uint16_t xModifiers(int modifiers)
{
    std::uint16_t m = 0;
    if (modifiers & kModCtrl)
        m |= XCB_MOD_MASK_CONTROL;
    if (modifiers & kModShift)
        m |= XCB_MOD_MASK_SHIFT;
    if (modifiers & kModAlt)
        m |= XCB_MOD_MASK_1;
    return m;
}

struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

struct KeySymbolsDeleter
{
    void operator()(xcb_key_symbols_t *s) const { xcb_key_symbols_free(s); }
};

// Every key code that produces `sym` in the current keyboard mapping.
std::vector<xcb_keycode_t> keycodesOf(xcb_connection_t *c, xcb_keysym_t sym)
{
    std::vector<xcb_keycode_t> codes;
    const std::unique_ptr<xcb_key_symbols_t, KeySymbolsDeleter> symbols(xcb_key_symbols_alloc(c));
    if (!symbols)
        return codes;
    const XcbReply<xcb_keycode_t> list(xcb_key_symbols_get_keycode(symbols.get(), sym));
    for (const xcb_keycode_t *k = list.get(); k && *k != XCB_NO_SYMBOL; ++k) {
        if (std::find(codes.begin(), codes.end(), *k) == codes.end())
            codes.push_back(*k);
    }
    return codes;
}

} // namespace

XcbGlobalKeys::XcbGlobalKeys(xcb_connection_t *connection, xcb_window_t root)
    : connection_(connection)
    , root_(root)
{}

XcbGlobalKeys::~XcbGlobalKeys()
{
    ungrab(grabs_);
}

std::uint16_t XcbGlobalKeys::numLockMask() const
{
    // NumLock is whichever of Mod1..Mod5 the modifier mapping puts its key on (Mod2 on most
    // systems, but not all); none when it has no key.
    const std::vector<xcb_keycode_t> numLock = keycodesOf(connection_, kSymNumLock);
    if (numLock.empty())
        return 0;
    const XcbReply<xcb_get_modifier_mapping_reply_t> map(xcb_get_modifier_mapping_reply(
        connection_, xcb_get_modifier_mapping(connection_), nullptr));
    if (!map)
        return 0;
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(map.get());
    const int perModifier = map->keycodes_per_modifier;
    for (int mod = 0; mod < 8; ++mod) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = codes[mod * perModifier + i];
            if (code != 0 && std::find(numLock.begin(), numLock.end(), code) != numLock.end())
                return static_cast<std::uint16_t>(1u << mod);
        }
    }
    return 0;
}

std::vector<bool> XcbGlobalKeys::grab(const std::vector<KeyBinding> &bindings)
{
    // The server answers for each combination on its own.
    std::vector<bool> taken;
    taken.reserve(bindings.size());
    for (const KeyBinding &b : bindings)
        taken.push_back(grabCombination(b.id, b.modifiers, b.keysym));
    return taken;
}

bool XcbGlobalKeys::grabCombination(int id, int modifiers, xcb_keysym_t sym)
{
    if (sym == 0)
        return false;
    const std::vector<xcb_keycode_t> codes = keycodesOf(connection_, sym);
    if (codes.empty())
        return false;

    const std::uint16_t mods = xModifiers(modifiers);
    const std::uint16_t numLock = numLockMask();
    std::vector<std::uint16_t> locks { 0, XCB_MOD_MASK_LOCK };
    if (numLock != 0 && numLock != XCB_MOD_MASK_LOCK) {
        locks.push_back(numLock);
        locks.push_back(static_cast<std::uint16_t>(numLock | XCB_MOD_MASK_LOCK));
    }

    // Each grab is checked on its own: BadAccess means another client holds that variant.
    // Then the variants already taken are given back, so that a refused combination holds
    // nothing at all.
    std::vector<Grab> taken;
    for (const xcb_keycode_t code : codes) {
        for (const std::uint16_t lock : locks) {
            const xcb_void_cookie_t cookie =
                xcb_grab_key_checked(connection_, 0, root_, static_cast<std::uint16_t>(mods | lock),
                                     code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            const XcbReply<xcb_generic_error_t> error(xcb_request_check(connection_, cookie));
            if (error) {
                ungrab(taken);
                return false;
            }
            taken.push_back({ id, code, mods, lock });
        }
    }
    grabs_.insert(grabs_.end(), taken.begin(), taken.end());
    return true;
}

void XcbGlobalKeys::ungrab(const std::vector<Grab> &grabs)
{
    if (grabs.empty())
        return;
    for (const Grab &g : grabs)
        xcb_ungrab_key(connection_, g.code, root_,
                       static_cast<std::uint16_t>(g.modifiers | g.locks));
    xcb_flush(connection_);
}

int XcbGlobalKeys::idOfPress(xcb_keycode_t code, std::uint16_t state) const
{
    const std::uint16_t mods = state & kMatchedModifiers;
    for (const Grab &g : grabs_) {
        if (g.code == code && g.modifiers == mods)
            return g.id;
    }
    return 0;
}

bool XcbGlobalKeys::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != QByteArrayLiteral("xcb_generic_event_t"))
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // Only the server's own events count: a key event another client sent (the high bit of
    // the type) never comes from a grab.
    if (event->response_type != XCB_KEY_PRESS)
        return false;
    const auto *press = reinterpret_cast<const xcb_key_press_event_t *>(event);
    const int id = idOfPress(press->detail, press->state);
    if (id == 0)
        return false;
    // The command runs now, before the event is finished, as a hotkey's should; the press
    // is the program's alone, so no widget sees it as well.
    if (pressed)
        pressed(id);
    return true;
}

} // namespace tarvelo::desktop
