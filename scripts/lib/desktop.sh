# A private virtual desktop: an X server, a window manager, a tray host, a sound server with
# a null sink, and a D-Bus session with the accessibility bus. Source this file, call
# desktop_start, and desktop_stop when done (it is safe to call from an EXIT trap).
#
# The display is Xvfb with openbox, or, when TARVELO_SESSION=wayland, a Wayland session:
# weston on its headless backend with XWayland, whose X11 windows weston manages itself.
#
# The sound server is PulseAudio, or PipeWire with pipewire-pulse (the sound server of
# Debian 12, Ubuntu and Fedora desktops) when TARVELO_SOUND_SERVER=pipewire. Either way the
# default sink is a null sink named tarvelo_test that libpulse clients reach under
# $XDG_RUNTIME_DIR/pulse/native.
#
# Everything runs under a runtime directory and display number of its own, so that two runs
# on one machine, or a user's own desktop, never meet. The daemons are stopped by the process
# ids recorded here, never by name.

DESKTOP_PIDS=()
DESKTOP_RUNTIME=""
# The window manager's process and log: openbox, or weston, which manages the X11 windows of
# a Wayland session itself.
DESKTOP_WM_PID=""
DESKTOP_WM_LOG=""

desktop_log() { printf 'desktop: %s\n' "$*" >&2; }

desktop_start() {
  DESKTOP_RUNTIME=$(mktemp -d /tmp/tarvelo-desktop.XXXXXX)
  chmod 700 "$DESKTOP_RUNTIME"
  export XDG_RUNTIME_DIR="$DESKTOP_RUNTIME"
  # PulseAudio keeps its cookie and state under HOME; keep them private too.
  export HOME="$DESKTOP_RUNTIME/home"
  mkdir -p "$HOME"
  unset WAYLAND_DISPLAY XDG_SESSION_TYPE PULSE_SERVER PULSE_SINK DBUS_SESSION_BUS_ADDRESS
  local i

  case "${TARVELO_SESSION:-x11}" in
    x11) desktop_start_xvfb || return 1 ;;
    wayland) desktop_start_weston || return 1 ;;
    *)
      desktop_log "TARVELO_SESSION must be x11 or wayland, not '$TARVELO_SESSION'"
      return 1
      ;;
  esac

  eval "$(dbus-launch --sh-syntax)"
  DESKTOP_PIDS+=("$DBUS_SESSION_BUS_PID")
  if [ -x /usr/libexec/at-spi-bus-launcher ]; then
    /usr/libexec/at-spi-bus-launcher --launch-immediately >"$DESKTOP_RUNTIME/atspi.log" 2>&1 &
    DESKTOP_PIDS+=($!)
  fi

  if [ "${TARVELO_SESSION:-x11}" = x11 ]; then
    DESKTOP_WM_LOG="$DESKTOP_RUNTIME/openbox.log"
    openbox >"$DESKTOP_WM_LOG" 2>&1 &
    DESKTOP_WM_PID=$!
    DESKTOP_PIDS+=($DESKTOP_WM_PID)
  fi
  case "${TARVELO_SOUND_SERVER:-pulseaudio}" in
    pulseaudio) desktop_start_pulseaudio || return 1 ;;
    pipewire) desktop_start_pipewire || return 1 ;;
    *)
      desktop_log "TARVELO_SOUND_SERVER must be pulseaudio or pipewire"
      return 1
      ;;
  esac
  pactl set-default-sink tarvelo_test

  # The tray host starts once the window manager runs, so that its panel is managed from
  # the start; a desktop without its window manager fails here rather than in the tests.
  local wm=""
  for i in $(seq 1 100); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
      wm=1
      break
    fi
    sleep 0.1
  done
  if [ -z "$wm" ] || ! kill -0 "$DESKTOP_WM_PID" 2>/dev/null; then
    desktop_log "the window manager is not running; it printed:"
    cat "$DESKTOP_WM_LOG" >&2
    return 1
  fi
  # TARVELO_TRAY chooses the tray host:
  #   xembed  trayer, an XEmbed system tray (the default);
  #   sni     xfce4-panel with its notification area, a StatusNotifierItem host (it owns
  #           org.kde.StatusNotifierWatcher) that is an XEmbed tray too;
  #   none    no tray host at all.
  case "${TARVELO_TRAY:-xembed}" in
    xembed) desktop_start_tray_xembed || return 1 ;;
    sni) desktop_start_tray_sni || return 1 ;;
    none) ;;
    *)
      desktop_log "TARVELO_TRAY must be xembed, sni or none, not '$TARVELO_TRAY'"
      return 1
      ;;
  esac

  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  export TARVELO_TEST_DESKTOP=1
  desktop_log "started on $DISPLAY, runtime $DESKTOP_RUNTIME"
}

# Xvfb, which picks a free display number itself and writes it to the given descriptor.
# -noreset: by default the server resets whenever its last client goes, and the set-up
# below has several short-lived clients (dbus-launch, the accessibility bus launcher,
# xprop); a client that connects during a reset is refused, and a window manager or tray
# host refused at its start is simply not there.
desktop_start_xvfb() {
  local dfile="$DESKTOP_RUNTIME/display" i
  Xvfb -displayfd 3 -noreset -screen 0 1365x768x24 -nolisten tcp 3>"$dfile" \
    >"$DESKTOP_RUNTIME/xvfb.log" 2>&1 &
  DESKTOP_PIDS+=($!)
  for i in $(seq 1 100); do
    [ -s "$dfile" ] && break
    sleep 0.1
  done
  if [ ! -s "$dfile" ]; then
    desktop_log "Xvfb did not start; it printed:"
    cat "$DESKTOP_RUNTIME/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=":$(tr -d '\n' <"$dfile")"
}

# weston with XWayland on a Wayland socket of the runtime folder's own. weston picks a free
# X display itself, names it in its log, and starts XWayland when the first X client
# connects; its own window manager then manages the X11 windows.
desktop_start_weston() {
  local i display=""
  DESKTOP_WM_LOG="$DESKTOP_RUNTIME/weston.log"
  weston --backend=headless-backend.so --xwayland --socket=tarvelo-wayland --width=1365 \
    --height=768 >"$DESKTOP_WM_LOG" 2>&1 &
  DESKTOP_WM_PID=$!
  DESKTOP_PIDS+=($DESKTOP_WM_PID)
  for i in $(seq 1 100); do
    display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$DESKTOP_WM_LOG" |
      head -n 1)
    [ -n "$display" ] && break
    kill -0 "$DESKTOP_WM_PID" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$display" ]; then
    desktop_log "weston did not offer XWayland; it printed:"
    cat "$DESKTOP_WM_LOG" >&2
    return 1
  fi
  export DISPLAY=$display WAYLAND_DISPLAY=tarvelo-wayland XDG_SESSION_TYPE=wayland
}

# trayer, an XEmbed system tray in the top right corner.
desktop_start_tray_xembed() {
  local i
  trayer --edge top --align right --widthtype pixel --width 120 --heighttype pixel --height 24 \
    >"$DESKTOP_RUNTIME/trayer.log" 2>&1 &
  DESKTOP_PIDS+=($!)
  # trayer makes a leader window of class trayer first and its panel (instance "panel",
  # where the icons go) later: wait for the panel itself to be mapped, and go by what the
  # wait saw rather than by a second look. On a loaded machine this can take several seconds.
  local panel=""
  for i in $(seq 1 300); do
    if xdotool search --onlyvisible --classname '^panel$' >/dev/null 2>&1; then
      panel=1
      break
    fi
    sleep 0.1
  done
  if [ -z "$panel" ]; then
    # The runtime directory goes with desktop_stop: show the log now.
    desktop_log "trayer's panel did not appear; trayer printed:"
    cat "$DESKTOP_RUNTIME/trayer.log" >&2
    return 1
  fi
}

# The value of a session bus property as dbus-send prints it, or nothing.
desktop_bus_property() {
  dbus-send --session --print-reply=literal --reply-timeout=2000 --dest="$1" "$2" \
    org.freedesktop.DBus.Properties.Get string:"$3" string:"$4" 2>/dev/null
}

# xfce4-panel with one panel along the top edge holding only its notification area, which
# hosts StatusNotifierItems and is an XEmbed tray as well. Its settings come from an xfconfd
# of the desktop's own, which reads them from the folder XDG_CONFIG_HOME names: started
# first, so that the bus does not start one of its own for the panel.
desktop_start_tray_sni() {
  local config="$DESKTOP_RUNTIME/xfce-config"
  local channels="$config/xfce4/xfconf/xfce-perchannel-xml"
  mkdir -p "$channels"
  cat >"$channels/xfce4-panel.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="26"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
XML
  local found=(/usr/lib/*/xfce4/xfconf/xfconfd)
  local xfconfd=${found[0]}
  if [ ! -x "$xfconfd" ]; then
    desktop_log "xfconfd is not installed (package xfconf)"
    return 1
  fi
  XDG_CONFIG_HOME="$config" "$xfconfd" >"$DESKTOP_RUNTIME/xfconfd.log" 2>&1 &
  DESKTOP_PIDS+=("$!")
  local owned=""
  for _ in $(seq 1 100); do
    if dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus / \
      org.freedesktop.DBus.NameHasOwner string:org.xfce.Xfconf 2>/dev/null | grep -q true; then
      owned=1
      break
    fi
    sleep 0.1
  done
  if [ -z "$owned" ]; then
    desktop_log "xfconfd did not come on the bus; it printed:"
    cat "$DESKTOP_RUNTIME/xfconfd.log" >&2
    return 1
  fi

  XDG_CONFIG_HOME="$config" xfce4-panel --disable-wm-check \
    >"$DESKTOP_RUNTIME/xfce4-panel.log" 2>&1 &
  local panel=$!
  DESKTOP_PIDS+=("$panel")
  # The host is ready once the watcher is on the bus and counts a host registered; go by
  # what the wait saw.
  local host=""
  for _ in $(seq 1 300); do
    if desktop_bus_property org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
      org.kde.StatusNotifierWatcher IsStatusNotifierHostRegistered | grep -q true; then
      host=1
      break
    fi
    kill -0 "$panel" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$host" ]; then
    desktop_log "xfce4-panel did not register a StatusNotifierItem host; it printed:"
    cat "$DESKTOP_RUNTIME/xfce4-panel.log" >&2
    desktop_log "xfconfd printed:"
    cat "$DESKTOP_RUNTIME/xfconfd.log" >&2
    return 1
  fi
}

# Waits until pactl reaches the sound server; false after 10 s.
desktop_wait_for_pactl() {
  local i
  for i in $(seq 1 100); do
    pactl info >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

desktop_start_pulseaudio() {
  pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit -n --use-pid-file=no \
    --load="module-null-sink sink_name=tarvelo_test sink_properties=device.description=tarvelo_test" \
    --load="module-native-protocol-unix auth-anonymous=1" \
    --load="module-always-sink" \
    >"$DESKTOP_RUNTIME/pulseaudio.log" 2>&1 &
  DESKTOP_PIDS+=($!)
  if ! desktop_wait_for_pactl; then
    desktop_log "PulseAudio did not start; see $DESKTOP_RUNTIME/pulseaudio.log"
    return 1
  fi
}

# pipewire, then wireplumber (the session manager, which makes a loaded sink the default
# when asked) and pipewire-pulse, all on the private runtime folder and session bus, with
# configuration and state folders of their own so that nothing is shared between runs.
# No libpulse client may run before pipewire-pulse's socket is there: one that finds no
# server may start a PulseAudio of its own.
desktop_start_pipewire() {
  local home="$DESKTOP_RUNTIME/pipewire"
  mkdir -p "$home/config" "$home/state"
  # No Bluetooth: wireplumber's Bluetooth monitor needs the system bus and logind, which a
  # machine without systemd running (a container, a fresh root) lacks, and there it ends
  # wireplumber, which leaves no session manager to make the null sink the default.
  mkdir -p "$home/config/wireplumber/bluetooth.lua.d"
  echo 'bluez_monitor.enabled = false' >"$home/config/wireplumber/bluetooth.lua.d/51-tarvelo.lua"
  local i
  (
    export XDG_CONFIG_HOME="$home/config" XDG_STATE_HOME="$home/state"
    exec pipewire >"$DESKTOP_RUNTIME/pipewire.log" 2>&1
  ) &
  DESKTOP_PIDS+=($!)
  for i in $(seq 1 100); do
    [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] && break
    sleep 0.1
  done
  if [ ! -S "$XDG_RUNTIME_DIR/pipewire-0" ]; then
    desktop_log "pipewire did not start; it printed:"
    cat "$DESKTOP_RUNTIME/pipewire.log" >&2
    return 1
  fi
  (
    export XDG_CONFIG_HOME="$home/config" XDG_STATE_HOME="$home/state"
    exec wireplumber >"$DESKTOP_RUNTIME/wireplumber.log" 2>&1
  ) &
  DESKTOP_PIDS+=($!)
  (
    export XDG_CONFIG_HOME="$home/config" XDG_STATE_HOME="$home/state"
    exec pipewire-pulse >"$DESKTOP_RUNTIME/pipewire-pulse.log" 2>&1
  ) &
  DESKTOP_PIDS+=($!)
  for i in $(seq 1 100); do
    [ -S "$XDG_RUNTIME_DIR/pulse/native" ] && break
    sleep 0.1
  done
  if [ ! -S "$XDG_RUNTIME_DIR/pulse/native" ] || ! desktop_wait_for_pactl; then
    desktop_log "pipewire-pulse did not start; it printed:"
    cat "$DESKTOP_RUNTIME/pipewire-pulse.log" >&2
    return 1
  fi
  if ! pactl load-module module-null-sink sink_name=tarvelo_test \
    sink_properties=device.description=tarvelo_test >/dev/null; then
    desktop_log "pipewire-pulse would not load the null sink"
    return 1
  fi
  # wireplumber takes the new sink in a moment; set-default-sink only holds once it has.
  for i in $(seq 1 100); do
    pactl set-default-sink tarvelo_test 2>/dev/null &&
      [ "$(pactl get-default-sink 2>/dev/null)" = tarvelo_test ] && break
    sleep 0.1
  done
  if [ "$(pactl get-default-sink 2>/dev/null)" != tarvelo_test ]; then
    desktop_log "the null sink did not become the default on PipeWire; wireplumber printed:"
    cat "$DESKTOP_RUNTIME/wireplumber.log" >&2
    return 1
  fi
  desktop_log "$(pactl info | grep '^Server Name')"
}

desktop_stop() {
  local pid
  for pid in "${DESKTOP_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${DESKTOP_PIDS[@]}"; do
    for _ in $(seq 1 30); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
  done
  DESKTOP_PIDS=()
  if [ -n "$DESKTOP_RUNTIME" ]; then
    rm -rf "$DESKTOP_RUNTIME"
    DESKTOP_RUNTIME=""
  fi
}
