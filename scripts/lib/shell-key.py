# Presses and releases one key in GNOME Shell through mutter's remote desktop interface,
# which puts it into the compositor itself, as a keyboard would (the headless shell has
# none). The session lives as long as this connection does.
#   shell-key.py KEYSYM-NAME   e.g. Escape
import sys

from gi.repository import Gio, GLib

KEYSYMS = {"Escape": 0xFF1B, "Return": 0xFF0D}

bus = Gio.bus_get_sync(Gio.BusType.SESSION)


def call(path, interface, method, args=None, reply=None):
    return bus.call_sync("org.gnome.Mutter.RemoteDesktop", path, interface, method, args,
                         GLib.VariantType(reply) if reply else None,
                         Gio.DBusCallFlags.NONE, 10000, None)


session = call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop",
               "CreateSession", None, "(o)").unpack()[0]
interface = "org.gnome.Mutter.RemoteDesktop.Session"
call(session, interface, "Start")
for pressed in (True, False):
    call(session, interface, "NotifyKeyboardKeysym",
         GLib.Variant("(ub)", (KEYSYMS[sys.argv[1]], pressed)))
call(session, interface, "Stop")
