# A real desktop shell, run headless for the tests: GNOME Shell 43 (stock, or with the
# AppIndicator extension, whose tray hosts StatusNotifierItems) or KDE Plasma 5.27 on Wayland
# (kwin_wayland, kactivitymanagerd, kded5 with the StatusNotifierWatcher, plasmashell with
# its system tray, and KDE's desktop portal). Source this file, call shells_start, and
# desktop_stop (of desktop.sh) when done: it is safe to call from an EXIT trap.
#
# TARVELO_SHELL chooses the shell: gnome, gnome-appindicator or plasma. With
# TARVELO_SHELL_HOST=late the shell's tray host is left out at the start, and the executable
# that TARVELO_SHELL_START_HOST names brings it later (kded5 and plasmashell, which run until
# their caller ends them, or the extension switched on in the running GNOME Shell).
#
# Everything runs under a private HOME, runtime folder and XDG folders, on two private buses
# (the session's, and a system bus with nothing on it, which GNOME Shell needs to find no
# logind), with a PulseAudio null sink. A part that does not come fails the start with its
# log. The processes are stopped by the ids recorded here, never by name.

# shellcheck shell=bash source=scripts/lib/desktop.sh
source "$(dirname "${BASH_SOURCE[0]}")/desktop.sh"

SHELLS_WAYLAND=tarvelo-shell

shells_start() {
  local started
  started=$(date +%s%N)
  DESKTOP_RUNTIME=$(mktemp -d /tmp/tarvelo-shell.XXXXXX)
  chmod 700 "$DESKTOP_RUNTIME"
  export XDG_RUNTIME_DIR="$DESKTOP_RUNTIME"
  export HOME="$DESKTOP_RUNTIME/home"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
  export XDG_CACHE_HOME="$HOME/.cache" XDG_STATE_HOME="$HOME/.local/state"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
  export LANG=C.UTF-8
  unset DISPLAY XAUTHORITY WAYLAND_DISPLAY PULSE_SERVER PULSE_SINK QT_QPA_PLATFORM
  unset DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS SESSION_MANAGER

  shells_start_bus session || return 1
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$DESKTOP_RUNTIME/session-bus"
  shells_start_bus system || return 1
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$DESKTOP_RUNTIME/system-bus"
  if [ -x /usr/libexec/at-spi-bus-launcher ]; then
    /usr/libexec/at-spi-bus-launcher --launch-immediately >"$DESKTOP_RUNTIME/atspi.log" 2>&1 &
    DESKTOP_PIDS+=("$!")
  fi
  desktop_start_pulseaudio || return 1
  pactl set-default-sink tarvelo_test

  export XDG_SESSION_TYPE=wayland
  case "${TARVELO_SHELL:-}" in
    gnome | gnome-appindicator) shells_start_gnome || return 1 ;;
    plasma) shells_start_plasma || return 1 ;;
    *)
      desktop_log "TARVELO_SHELL must be gnome, gnome-appindicator or plasma, not '${TARVELO_SHELL:-}'"
      return 1
      ;;
  esac

  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  export TARVELO_TEST_DESKTOP=1
  desktop_log "$TARVELO_SHELL started in $((($(date +%s%N) - started) / 1000000)) ms on" \
    "$DISPLAY, runtime $DESKTOP_RUNTIME"
}

# A dbus-daemon of the session's kind (which activates installed services) on a socket of
# the runtime folder: session-bus or system-bus.
shells_start_bus() {
  local socket="$DESKTOP_RUNTIME/$1-bus"
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$socket" \
    >"$DESKTOP_RUNTIME/$1-bus.log" 2>&1 &
  DESKTOP_PIDS+=("$!")
  shells_wait "the $1 bus" "$DESKTOP_RUNTIME/$1-bus.log" "$!" test -S "$socket"
}

# Waits up to 30 s, while the process `pid` lives, for the command after them to succeed;
# when it does not, names `what` and shows the log, and fails.
shells_wait() {
  local what=$1 log=$2 pid=$3
  shift 3
  local _
  for _ in $(seq 1 300); do
    "$@" >/dev/null 2>&1 && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  "$@" >/dev/null 2>&1 && return 0
  desktop_log "$what did not come; its log says:"
  cat "$log" >&2
  return 1
}

shells_has_name() {
  dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.NameHasOwner string:"$1" 2>/dev/null | grep -q true
}

shells_host_registered() {
  desktop_bus_property org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.kde.StatusNotifierWatcher IsStatusNotifierHostRegistered | grep -q true
}

# Whether GNOME Shell shows its Activities overview: "true" or "false".
shells_overview() {
  dbus-send --session --print-reply=literal --dest=org.gnome.Shell /org/gnome/Shell \
    org.freedesktop.DBus.Properties.Get string:org.gnome.Shell string:OverviewActive \
    2>/dev/null | awk '{ print $NF }'
}
shells_overview_shown() { [ "$(shells_overview)" = true ]; }
shells_overview_left() { [ "$(shells_overview)" = false ]; }

# xdg-desktop-portal, which finds the desktop's backends by XDG_CURRENT_DESKTOP.
shells_start_portal() {
  /usr/libexec/xdg-desktop-portal >"$DESKTOP_RUNTIME/portal.log" 2>&1 &
  DESKTOP_PIDS+=("$!")
  shells_wait "the desktop portal" "$DESKTOP_RUNTIME/portal.log" "$!" \
    shells_has_name org.freedesktop.portal.Desktop
}

# GNOME Shell with mutter as the Wayland compositor and its XWayland. The AppIndicator
# extension is switched on before the shell starts (or, with a late host, by
# TARVELO_SHELL_START_HOST in the running shell).
shells_start_gnome() {
  export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_DESKTOP=gnome
  local extensions="['ubuntu-appindicators@ubuntu.com']"
  local start_host="$DESKTOP_RUNTIME/start-host"
  printf '#!/bin/sh\nexec gsettings set org.gnome.shell enabled-extensions "%s"\n' \
    "$extensions" >"$start_host"
  chmod +x "$start_host"
  if [ "$TARVELO_SHELL" = gnome-appindicator ] && [ "${TARVELO_SHELL_HOST:-}" != late ]; then
    "$start_host" || return 1
  elif [ "${TARVELO_SHELL_HOST:-}" = late ]; then
    export TARVELO_SHELL_START_HOST="$start_host"
  fi

  local log="$DESKTOP_RUNTIME/gnome-shell.log"
  gnome-shell --headless --wayland --virtual-monitor 1366x768 \
    --wayland-display="$SHELLS_WAYLAND" >"$log" 2>&1 &
  local shell=$!
  DESKTOP_PIDS+=("$shell")
  DESKTOP_WM_PID=$shell DESKTOP_WM_LOG=$log
  shells_wait "GNOME Shell's X display" "$log" "$shell" grep -q 'Using public X11 display' "$log" ||
    return 1
  export DISPLAY
  DISPLAY=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$log" | head -n 1)
  export WAYLAND_DISPLAY=$SHELLS_WAYLAND
  local auth
  auth=$(ls -t "$DESKTOP_RUNTIME"/.mutter-Xwaylandauth.* 2>/dev/null | head -n 1)
  [ -n "$auth" ] && export XAUTHORITY="$auth"

  # The shell opens the Activities overview once it is up: until it is left, no window is
  # active and input misses. Escape leaves it, pressed through mutter's remote desktop
  # interface, which puts keys into the compositor itself.
  shells_wait "GNOME Shell's Activities overview" "$log" "$shell" shells_overview_shown || return 1
  if ! /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/shell-input.py" key Escape \
    >>"$log" 2>&1; then
    desktop_log "Escape through mutter's remote desktop failed; the shell's log says:"
    cat "$log" >&2
    return 1
  fi
  shells_wait "the end of the Activities overview" "$log" "$shell" shells_overview_left || return 1
  # The desktop portal runs from the session's start, as on a real session, so that a
  # program's first question is not held up while the bus starts it (it offers no global
  # shortcuts on GNOME 43).
  shells_start_portal || return 1
  if [ "$TARVELO_SHELL" = gnome-appindicator ] && [ "${TARVELO_SHELL_HOST:-}" != late ]; then
    shells_wait "the AppIndicator extension's host" "$log" "$shell" shells_host_registered ||
      return 1
  fi
}

# KDE Plasma on Wayland. kwin_wayland runs as a copy: the installed binary carries a file
# capability that a container may refuse to exec, and KWin only accepts a binary of that
# name. KWin starts a program of its own once XWayland is up, which writes down the display
# it is given. The tests take screenshots through KWin, and put pointer and keys into it
# through its fake-input interface (the virtual backend has no input devices): KWin offers
# both only to the clients it trusts, unless its permission checks are off.
shells_start_plasma() {
  export XDG_CURRENT_DESKTOP=KDE XDG_SESSION_DESKTOP=KDE KDE_FULL_SESSION=true
  export KDE_SESSION_VERSION=5 KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1
  export KWIN_WAYLAND_NO_PERMISSION_CHECKS=1
  mkdir -p "$DESKTOP_RUNTIME/bin"
  cp /usr/bin/kwin_wayland "$DESKTOP_RUNTIME/bin/kwin_wayland"
  local log="$DESKTOP_RUNTIME/kwin.log" seen="$DESKTOP_RUNTIME/kwin-display"
  "$DESKTOP_RUNTIME/bin/kwin_wayland" --virtual --xwayland --width 1366 --height 768 \
    --socket "$SHELLS_WAYLAND" --no-lockscreen \
    "sh -c 'echo \"\$DISPLAY \$XAUTHORITY\" >$seen.new && mv $seen.new $seen'" \
    >"$log" 2>&1 &
  local kwin=$!
  DESKTOP_PIDS+=("$kwin")
  DESKTOP_WM_PID=$kwin DESKTOP_WM_LOG=$log
  shells_wait "KWin's XWayland" "$log" "$kwin" test -s "$seen" || return 1
  local display auth
  read -r display auth <"$seen"
  export DISPLAY=$display WAYLAND_DISPLAY=$SHELLS_WAYLAND
  [ -n "$auth" ] && export XAUTHORITY=$auth

  local libexec=(/usr/lib/*-linux-gnu*/libexec)
  QT_QPA_PLATFORM=wayland "${libexec[0]}/kactivitymanagerd" \
    >"$DESKTOP_RUNTIME/kactivitymanagerd.log" 2>&1 &
  DESKTOP_PIDS+=("$!")
  shells_wait kactivitymanagerd "$DESKTOP_RUNTIME/kactivitymanagerd.log" "$!" \
    shells_has_name org.kde.ActivityManager || return 1
  # The tray: kded5, which holds the StatusNotifierWatcher (and says a host is registered
  # whether or not one is), and plasmashell, whose system tray is the host. With a late
  # host both come later, in the order they come at login, from a script that stops them
  # when it is stopped.
  local start_host="$DESKTOP_RUNTIME/start-host"
  cat >"$start_host" <<'SH'
#!/bin/sh
export QT_QPA_PLATFORM=wayland
kded5 &
kded=$!
plasmashell --no-respawn &
shell=$!
trap 'kill $shell $kded 2>/dev/null' EXIT INT TERM
wait
SH
  chmod +x "$start_host"
  if [ "${TARVELO_SHELL_HOST:-}" = late ]; then
    export TARVELO_SHELL_START_HOST="$start_host"
  else
    QT_QPA_PLATFORM=wayland kded5 >"$DESKTOP_RUNTIME/kded5.log" 2>&1 &
    DESKTOP_PIDS+=("$!")
    shells_wait "kded5's StatusNotifierWatcher" "$DESKTOP_RUNTIME/kded5.log" "$!" \
      shells_has_name org.kde.StatusNotifierWatcher || return 1
    QT_QPA_PLATFORM=wayland plasmashell --no-respawn >"$DESKTOP_RUNTIME/plasmashell.log" 2>&1 &
    DESKTOP_PIDS+=("$!")
    shells_wait "plasmashell's system tray" "$DESKTOP_RUNTIME/plasmashell.log" "$!" \
      shells_has_name "org.kde.StatusNotifierHost-$!" || return 1
  fi

  QT_QPA_PLATFORM=wayland "${libexec[0]}/xdg-desktop-portal-kde" \
    >"$DESKTOP_RUNTIME/portal-kde.log" 2>&1 &
  DESKTOP_PIDS+=("$!")
  shells_wait "KDE's portal backend" "$DESKTOP_RUNTIME/portal-kde.log" "$!" \
    shells_has_name org.freedesktop.impl.portal.desktop.kde || return 1
  shells_start_portal || return 1
}
