#!/usr/bin/python3
"""A user's pointer and keyboard in GNOME Shell, for the tests: input goes into the compositor
itself through mutter's remote desktop interface (the headless shell has no input devices),
and what to click is found in the shell's accessibility tree, which gives each panel button's
and menu entry's place on the screen.

Given a command on its command line (shell-input.py key Escape), runs it alone and ends:
so scripts/lib/shells.sh leaves the Activities overview at the shell's start. Otherwise reads
one command a line on standard input and answers each with one line, "ok ..." or "error ...":
  click-panel BUTTON COUNT NAME
                            clicks COUNT times (2: a double click) the panel button named
                            NAME in the top bar's right-hand half (where tray items and the
                            system menus are); BUTTON is left, middle or right
  click-entry LABEL         clicks the entry of the open menu whose text starts with LABEL
  entries                   the texts of the open menu's entries, separated by " | "
  key NAME                  presses and releases a key: Escape, Return, Down or Up

The remote desktop session lives as long as this program. While it does, the shell shows
its screen-sharing indicator in the panel, which moves the buttons beside it: reading from
standard input, the program answers "ready" on its first line only once that indicator is
shown, so places read after it hold. Runs with Debian's python3, python3-gi and python3-pyatspi."""
import sys
import time

import pyatspi
from gi.repository import Gio, GLib

KEYSYMS = {"Escape": 0xFF1B, "Return": 0xFF0D, "Down": 0xFF54, "Up": 0xFF52}
# evdev's button codes.
BUTTONS = {"left": 0x110, "right": 0x111, "middle": 0x112}
SESSION = "org.gnome.Mutter.RemoteDesktop.Session"
# A relative move far enough to pin the pointer in the screen's bottom-right corner, which,
# unlike the top-left one, starts nothing in the shell.
FAR = 1_000_000.0

bus = Gio.bus_get_sync(Gio.BusType.SESSION)


def call(path, interface, method, args=None, reply=None):
    return bus.call_sync("org.gnome.Mutter.RemoteDesktop", path, interface, method, args,
                         GLib.VariantType(reply) if reply else None,
                         Gio.DBusCallFlags.NONE, 10000, None)


def notify(method, signature, *values):
    call(session, SESSION, method, GLib.Variant(signature, values))


def shell():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "gnome-shell":
            return app
    return None


def nodes(node, keep):
    """The nodes under `node` (itself included) that `keep` accepts, in tree order."""
    found = []
    stack = [node]
    while stack:
        n = stack.pop()
        try:
            if keep(n):
                found.append(n)
            stack.extend(c for c in reversed(list(n)) if c is not None)
        except Exception:  # a node that went away while being read
            continue
    return found


def extents(node):
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def showing(node):
    states = node.getState()
    return states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)


def text_of(node):
    """The text a menu entry shows: its labels', in order."""
    labels = nodes(node, lambda n: n.getRoleName() == "label" and showing(n))
    return " ".join(label.name for label in labels if label.name)


def screen_size():
    root = shell()
    windows = [c for c in root if c is not None] if root else []
    return extents(windows[0])[2:] if windows else (0, 0)


def panel_buttons(name):
    """Showing panel buttons named `name` in the top bar's right-hand half."""
    root = shell()
    if root is None:
        return []
    width = screen_size()[0]

    def keep(n):
        if n.name != name or n.getRoleName() not in ("menu", "push button", "toggle button"):
            return False
        x, y, w, h = extents(n)
        return showing(n) and y == 0 and x >= width // 2

    return nodes(root, keep)


def open_entries():
    root = shell()
    if root is None:
        return []
    return nodes(root, lambda n: n.getRoleName() in ("menu item", "check menu item")
                 and showing(n) and extents(n)[2] > 0)


def click_at(x, y, button, count=1):
    width, height = screen_size()
    notify("NotifyPointerMotionRelative", "(dd)", FAR, FAR)
    notify("NotifyPointerMotionRelative", "(dd)", float(x - (width - 1)), float(y - (height - 1)))
    for _ in range(count):
        notify("NotifyPointerButton", "(ib)", BUTTONS[button], True)
        notify("NotifyPointerButton", "(ib)", BUTTONS[button], False)


def centre(node):
    x, y, w, h = extents(node)
    return x + w // 2, y + h // 2


def run(command, arguments):
    if command == "click-panel":
        button, count, name = arguments.split(" ", 2)
        found = panel_buttons(name)
        if not found:
            return f"error no panel button named {name}"
        x, y = centre(found[-1])
        click_at(x, y, button, int(count))
        return f"ok {x} {y}"
    if command == "click-entry":
        for entry in open_entries():
            if text_of(entry).startswith(arguments):
                x, y = centre(entry)
                click_at(x, y, "left")
                return f"ok {x} {y}"
        return f"error no open entry {arguments}"
    if command == "entries":
        return "ok " + " | ".join(text_of(e) for e in open_entries())
    if command == "key":
        for pressed in (True, False):
            notify("NotifyKeyboardKeysym", "(ub)", KEYSYMS[arguments], pressed)
        return "ok"
    return f"error unknown command {command}"


session = call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop",
               "CreateSession", None, "(o)").unpack()[0]
call(session, SESSION, "Start")
if len(sys.argv) > 1:
    answer = run(sys.argv[1], " ".join(sys.argv[2:]))
    call(session, SESSION, "Stop")
    print(answer)
    sys.exit(0 if answer.startswith("ok") else 1)

# The indicator comes on the shell's next turn; the answer waits for it, 10 s at most.
for _ in range(100):
    if shell() is not None and panel_buttons("Stop Screen Sharing"):
        print("ready", flush=True)
        break
    time.sleep(0.1)
else:
    print("error the screen-sharing indicator never showed", flush=True)

for line in sys.stdin:
    command, _, arguments = line.strip().partition(" ")
    try:
        answer = run(command, arguments)
    except Exception as error:  # answered, so that the test sees why
        answer = f"error {command}: {error}"
    print(answer, flush=True)
call(session, SESSION, "Stop")
