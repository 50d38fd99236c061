#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Tarvelo need.
# Only packages that are missing are installed, so a second run costs a dpkg query.
#   scripts/install-deps.sh          what the build, the program and the tests need
#   scripts/install-deps.sh --fuzz   and clang with its libFuzzer runtime (scripts/fuzz.sh)
set -euo pipefail

packages=(
  # build; cmake only recommends a build tool, so name the one build.sh asks for
  cmake ninja-build g++ pkg-config clang-format
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins
  libmpg123-dev libpulse-dev libxcb1-dev libxcb-keysyms1-dev
  googletest libgtest-dev libgmock-dev
  # a CJK font so that the Chinese captions render
  fontconfig fonts-wqy-microhei
  # the virtual desktop and sound server used when no display exists, and by the tests;
  # xfce4-panel with its settings daemon is the StatusNotifierItem tray host of the tests
  xvfb openbox trayer xdotool x11-utils imagemagick xfce4-panel xfconf
  pulseaudio pulseaudio-utils sox lame
  # the same desktop on PipeWire (scripts/test.sh --sound-server=pipewire)
  pipewire pipewire-bin pipewire-pulse wireplumber
  # the accessibility tree, read from outside by the system tests
  dbus-x11 at-spi2-core python3-pyatspi python3-gi
  # private session buses, on which a test's own desktop portal runs; KDE Plasma's real
  # global shortcuts (the portal, its KDE backend and kglobalaccel)
  dbus-daemon xdg-desktop-portal xdg-desktop-portal-kde libkf5globalaccel-bin
  # a Wayland session with XWayland for the tests (weston's headless backend)
  weston xwayland
  # the real desktop shells of the shell tests (scripts/lib/shells.sh): GNOME Shell with
  # and without its AppIndicator extension, and KDE Plasma on Wayland with KDE's portal
  gnome-shell gnome-shell-extension-appindicator xdg-desktop-portal-gnome
  kwin-wayland qtwayland5 plasma-workspace plasma-workspace-wayland plasma-desktop
  kactivitymanagerd kded5
  # KWin's fake-input protocol and the Wayland client library, with which the tests put
  # pointer and keys into Plasma (tests/support/fakeinput.c)
  plasma-wayland-protocols libwayland-dev libwayland-bin
  # a locale with a decimal comma, which the schedule's logic tests build with localedef
  locales
  # the reference player of the benchmarks, and the playback benchmark's CPU and memory
  # figures
  mpg123 time
  # the install's checkers, the media-player remote the tests drive it with, and Qt's own
  # translations of its standard dialogs
  desktop-file-utils appstream playerctl qt6-translations-l10n
  # the manual page's check, the Debian package's build and lintian (scripts/package.sh),
  # and the fresh Debian root it is installed in (scripts/test-package.sh)
  man-db groff-base dpkg-dev lintian debootstrap
)
if [ "${1:-}" = --fuzz ]; then
  packages+=(clang libclang-rt-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: these packages are missing and need root: ${missing[*]}" >&2
    exit 1
  fi
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Requests for SimSun (宋体) fall back to the CJK font through fontconfig.
conf=/etc/fonts/conf.d/65-tarvelo-simsun.conf
src="$(cd "$(dirname "$0")/.." && pwd)/data/fontconfig/65-tarvelo-simsun.conf"
if [ "$(id -u)" -eq 0 ] && ! cmp -s "$src" "$conf" 2>/dev/null; then
  cp "$src" "$conf"
  fc-cache -f >/dev/null 2>&1 || true
fi
