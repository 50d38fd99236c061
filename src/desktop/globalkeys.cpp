#include "desktop/globalkeys.h"

#include "desktop/xcbglobalkeys.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdlib>

namespace tarvelo::desktop {

namespace {

// Where system-wide keys cannot be had: every combination is refused, so the program
// starts with its warning and goes on without hotkeys.
class NoGlobalKeys final : public GlobalKeys
{
public:
    std::vector<bool> grab(const std::vector<KeyBinding> &bindings) override
    {
        return std::vector<bool>(bindings.size(), false);
    }
};

// The root window of the screen the application's connection was opened on.
xcb_window_t defaultRoot(xcb_connection_t *c)
{
    int screen = 0;
    char *host = nullptr;
    int display = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0)
        screen = 0;
    std::free(host);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen && it.rem > 1; ++i)
        xcb_screen_next(&it);
    return it.rem > 0 ? it.data->root : xcb_window_t { XCB_WINDOW_NONE };
}

// A Wayland session, whichever platform Qt itself runs on there (the program picks XWayland).
bool onWaylandSession()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland")) ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
}

} // namespace

std::unique_ptr<GlobalKeys> makeSystemGlobalKeys()
{
    if (onWaylandSession()) {
        // X11 grabs would be granted by XWayland and then see only the keys typed into the
        // program's own windows: without the portal, the keys are refused, and the user is
        // told so.
        if (auto portal = makePortalGlobalKeys())
            return portal;
        return std::make_unique<NoGlobalKeys>();
    }
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    const xcb_window_t root = c ? defaultRoot(c) : xcb_window_t { XCB_WINDOW_NONE };
    if (root == XCB_WINDOW_NONE)
        return std::make_unique<NoGlobalKeys>();
    auto keys = std::make_unique<XcbGlobalKeys>(c, root);
    // The filter goes away with the object: its destructor takes it off the dispatcher.
    QCoreApplication::instance()->installNativeEventFilter(keys.get());
    return keys;
}

} // namespace tarvelo::desktop
