/* Puts pointer and keyboard input into KWin as a user's devices would, through KWin's
 * fake-input Wayland interface. KWin's virtual backend has no input devices, and XWayland's
 * synthetic input never reaches Wayland clients such as plasmashell, so the tests reach
 * Plasma's panel and the menus it draws this way.
 *
 *   fake-input COMMAND...
 *     move X Y        moves the pointer to the compositor's point (X, Y)
 *     click BUTTON    presses and releases left, right or middle
 *     key CODE...     presses and releases each evdev key code in turn (KEY_DOWN is 108,
 *                     KEY_ENTER 28, KEY_ESC 1)
 *
 * The commands run in order, each one sent and taken by KWin (a round trip) before the next.
 * KWin offers the interface to this program only when it runs with
 * KWIN_WAYLAND_NO_PERMISSION_CHECKS=1; without it the program says so and ends with 1. A
 * bad command ends it with 2 before anything is sent. */

#include "fake-input-client-protocol.h"

#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wayland-client.h>

static struct org_kde_kwin_fake_input *fake_input;

static void global_added(void *data, struct wl_registry *registry, uint32_t name,
                         const char *interface, uint32_t version)
{
    (void)data;
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        fake_input = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
}

static void global_removed(void *data, struct wl_registry *registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = { global_added, global_removed };

static int parse_number(const char *text, long low, long high, long *value)
{
    char *end;
    *value = strtol(text, &end, 10);
    return *text != '\0' && *end == '\0' && *value >= low && *value <= high;
}

static int parse_button(const char *text, uint32_t *button)
{
    if (strcmp(text, "left") == 0)
        *button = BTN_LEFT;
    else if (strcmp(text, "right") == 0)
        *button = BTN_RIGHT;
    else if (strcmp(text, "middle") == 0)
        *button = BTN_MIDDLE;
    else
        return 0;
    return 1;
}

/* Runs the commands of argv, or with `send` 0 only checks them. Returns 0, or 2 for a bad
 * command. */
static int run(struct wl_display *display, int argc, char **argv, int send)
{
    for (int i = 1; i < argc;) {
        const char *command = argv[i++];
        if (strcmp(command, "move") == 0) {
            long x, y;
            if (i + 2 > argc || !parse_number(argv[i], 0, 100000, &x) ||
                !parse_number(argv[i + 1], 0, 100000, &y))
                return 2;
            i += 2;
            if (send)
                org_kde_kwin_fake_input_pointer_motion_absolute(
                    fake_input, wl_fixed_from_int((int)x), wl_fixed_from_int((int)y));
        } else if (strcmp(command, "click") == 0) {
            uint32_t button;
            if (i >= argc || !parse_button(argv[i], &button))
                return 2;
            ++i;
            if (send) {
                org_kde_kwin_fake_input_button(fake_input, button, WL_POINTER_BUTTON_STATE_PRESSED);
                wl_display_roundtrip(display);
                org_kde_kwin_fake_input_button(fake_input, button,
                                               WL_POINTER_BUTTON_STATE_RELEASED);
            }
        } else if (strcmp(command, "key") == 0) {
            long code;
            int codes = 0;
            while (i < argc && parse_number(argv[i], 1, KEY_MAX, &code)) {
                ++i;
                ++codes;
                if (send) {
                    org_kde_kwin_fake_input_keyboard_key(fake_input, (uint32_t)code,
                                                         WL_KEYBOARD_KEY_STATE_PRESSED);
                    wl_display_roundtrip(display);
                    org_kde_kwin_fake_input_keyboard_key(fake_input, (uint32_t)code,
                                                         WL_KEYBOARD_KEY_STATE_RELEASED);
                    wl_display_roundtrip(display);
                }
            }
            if (codes == 0)
                return 2;
        } else {
            return 2;
        }
        if (send)
            wl_display_roundtrip(display);
    }
    return 0;
}

int main(int argc, char **argv)
{
    if (argc < 2 || run(NULL, argc, argv, 0) != 0) {
        fprintf(stderr,
                "usage: fake-input {move X Y | click left|right|middle | key CODE...}...\n");
        return 2;
    }
    struct wl_display *display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "fake-input: no Wayland display\n");
        return 1;
    }
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (!fake_input) {
        fprintf(stderr, "fake-input: the compositor offers no org_kde_kwin_fake_input (KWin "
                        "offers it with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1)\n");
        wl_display_disconnect(display);
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fake_input, "Tarvelo tests",
                                         "drives the desktop as a user does");
    wl_display_roundtrip(display);
    run(display, argc, argv, 1);
    const int failed = wl_display_get_error(display);
    if (failed)
        fprintf(stderr, "fake-input: the connection failed (%s)\n", strerror(failed));
    org_kde_kwin_fake_input_destroy(fake_input);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return failed ? 1 : 0;
}
