#!/usr/bin/env bash
# Installs the Debian package as a user does, in a fresh minimal Debian 12 root, and checks
# it there:
#   scripts/test-package.sh [DEB]   (default: the newest tarvelo_*.deb in the repository's root)
#
# In the root, `apt-get install ./tarvelo_*.deb` has to find every dependency by itself; the
# installed launcher and AppStream file must pass their validators and `man tarvelo` must
# format cleanly; the installed program starts on a virtual desktop (scripts/lib/desktop.sh)
# with an MP3 file on its command line, is told to play, and the test sink must then carry
# sound; `apt-get purge tarvelo` must leave none of its files behind.
#
# Needs root, debootstrap, and sox and lame (the track it plays is made here). The base root
# (debootstrap's minbase, a minute or two) is made once and kept as a tarball in
# /var/cache/tarvelo, or the folder TARVELO_ROOT_CACHE names; every run unpacks a fresh copy,
# and the mounts and the copy are undone on exit.
set -euo pipefail

# The part that runs inside the fresh root, as root, with the package and its helpers in
# /root/pkg.
inside() {
  local deb=$1
  export DEBIAN_FRONTEND=noninteractive
  local t0=$SECONDS
  phase() { echo "test-package: [$((SECONDS - t0)) s] $*"; }
  fail() {
    echo "test-package: FAILED: $*" >&2
    exit 1
  }
  # Everything on the root's own file system, but for apt's and dpkg's own records, logs
  # and the folder the package came in.
  files_now() {
    find / -xdev \( -path /root/pkg -o -path /var/lib/dpkg -o -path /var/lib/apt \
      -o -path /var/cache/apt -o -path /var/cache/debconf -o -path /var/log \) -prune \
      -o -print | sort
  }

  local w=/root/pkg
  apt-get update -qq
  files_now >$w/before.list
  touch $w/before.stamp
  phase "installing $deb and its dependencies"
  apt-get install -y "$deb" >$w/install.log 2>&1 || {
    cat $w/install.log
    fail "apt-get install $deb"
  }
  dpkg-query -W -f='${Status}\n' tarvelo | grep -q 'install ok installed' ||
    fail "tarvelo is not installed"
  dpkg -L tarvelo | grep -vx '/\.' >$w/tarvelo.list
  tarvelo --version | grep -q '^tarvelo ' || fail "tarvelo --version"

  # What the checks and the virtual desktop need, which a user's desktop has (PulseAudio
  # itself came with the package, which recommends a sound server).
  phase "installing the validators and the virtual desktop"
  apt-get install -y -qq --no-install-recommends desktop-file-utils appstream man-db xvfb \
    openbox x11-utils dbus-x11 pulseaudio pulseaudio-utils >$w/tools.log 2>&1 || {
    cat $w/tools.log
    fail "installing the test tools"
  }

  phase "validating the installed files"
  desktop-file-validate /usr/share/applications/tarvelo.desktop || fail "desktop-file-validate"
  appstreamcli validate --no-net /usr/share/metainfo/io.github.tarvelo.tarvelo.metainfo.xml ||
    fail "appstreamcli validate"
  # man finds the page by name; it is formatted from the file it found, since man would
  # otherwise keep a formatted copy in its own cache.
  [ "$(man -w tarvelo)" = /usr/share/man/man1/tarvelo.1.gz ] || fail "man -w tarvelo"
  local warnings
  warnings=$(MANWIDTH=80 man --warnings=w -l /usr/share/man/man1/tarvelo.1.gz 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man tarvelo warns: $warnings"
  # The fontconfig rule is on, and the font it falls back to is there.
  fc-match SimSun | grep -q 'WenQuanYi\|Noto' || fail "SimSun falls back to $(fc-match SimSun)"

  phase "playing on a virtual desktop"
  # shellcheck source=lib/desktop.sh
  . $w/desktop.sh
  local player="" recorder="" log=$w/tarvelo.log
  stop_all() {
    [ -n "$recorder" ] && kill "$recorder" 2>/dev/null
    [ -n "$player" ] && kill "$player" 2>/dev/null
    desktop_stop
  }
  trap stop_all EXIT
  TARVELO_TRAY=none desktop_start
  tarvelo $w/tone.mp3 >"$log" 2>&1 &
  player=$!
  # The program adds its files before it takes its name on the bus.
  local up=""
  for _ in $(seq 1 150); do
    if dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus / \
      org.freedesktop.DBus.NameHasOwner string:org.mpris.MediaPlayer2.tarvelo 2>/dev/null |
      grep -q true; then
      up=1
      break
    fi
    kill -0 "$player" 2>/dev/null || break
    sleep 0.2
  done
  [ -n "$up" ] || {
    cat "$log"
    fail "the installed tarvelo did not come up on the session bus"
  }
  # What reaches the test sink is recorded from before the track starts: a monitor that has
  # just been connected delivers its first second late and in large blocks, so the
  # recording counts only once its data flows (half a second of it has come).
  local rec=$w/sink.raw
  parec -d tarvelo_test.monitor --raw --format=s16le --rate=44100 --channels=2 \
    --latency-msec=20 >"$rec" 2>/dev/null &
  recorder=$!
  for _ in $(seq 1 100); do
    [ "$(stat -c %s "$rec")" -ge 88200 ] && break
    sleep 0.1
  done
  [ "$(stat -c %s "$rec")" -ge 88200 ] || fail "the test sink's monitor delivers nothing"
  # Play, as a key bound in the desktop's settings would: the command goes to the running
  # copy, and this one ends at once.
  tarvelo --play-pause || fail "tarvelo --play-pause ended with status $?"
  local status=""
  for _ in $(seq 1 100); do
    status=$(desktop_bus_property org.mpris.MediaPlayer2.tarvelo /org/mpris/MediaPlayer2 \
      org.mpris.MediaPlayer2.Player PlaybackStatus)
    [[ $status == *Playing* ]] && break
    sleep 0.1
  done
  [[ $status == *Playing* ]] || {
    cat "$log"
    fail "the player says '$status', not Playing"
  }
  # The tone reaches the sink once the player's stream has filled its buffer and the sink
  # has rendered it: the recording, silent until then, must carry sound within 5 s.
  local sound=0
  for _ in $(seq 1 50); do
    sound=$(tr -d '\000' <"$rec" | wc -c)
    [ "$sound" -gt 4000 ] && break
    sleep 0.1
  done
  [ "$sound" -gt 4000 ] || fail "the test sink stayed silent ($sound bytes not zero)"
  kill "$recorder"
  recorder=""
  kill -TERM "$player"
  wait "$player" || fail "tarvelo ended with status $? on SIGTERM"
  player=""
  trap - EXIT
  desktop_stop

  phase "purging"
  apt-get purge -y -qq tarvelo >$w/purge.log 2>&1 || {
    cat $w/purge.log
    fail "apt-get purge tarvelo"
  }
  files_now >$w/after.list
  # Each of the package's paths is gone, but for the folders that were there before it or
  # that another package holds too.
  local left
  left=$(grep -vxF -f $w/before.list $w/tarvelo.list | while read -r f; do
    if [ -L "$f" ] || [ -f "$f" ] || { [ -d "$f" ] && ! dpkg-query -S "$f" >/dev/null 2>&1; }; then
      echo "$f"
    fi
  done || true)
  [ -z "$left" ] || fail "the purge left behind: $left"
  # Nor is there any new path that names it, or a file written since that mentions it (a
  # cache that a trigger rebuilt, a configuration file). /var/cache is left out of the
  # second look: the caches there belong to their tools, which rebuild them on their own
  # schedule (AppStream's pool at the next apt update).
  left=$(comm -13 $w/before.list $w/after.list | grep -i tarvelo || true)
  [ -z "$left" ] || fail "the purge left behind: $left"
  left=$(find / -xdev \( -path $w -o -path /var/lib/dpkg -o -path /var/lib/apt \
    -o -path /var/cache -o -path /var/log \) -prune -o -type f -newer $w/before.stamp \
    -print0 | xargs -0 -r grep -l -F -s tarvelo || true)
  [ -z "$left" ] || fail "files still mention tarvelo: $left"
  phase "passed"
}

if [ "${1:-}" = --inside ]; then
  inside "$2"
  exit 0
fi

root_dir=$(cd "$(dirname "$0")/.." && pwd)
deb=${1:-$(ls -t "$root_dir"/tarvelo_*.deb 2>/dev/null | head -n 1)}
if [ -z "$deb" ] || [ ! -f "$deb" ]; then
  echo "test-package: no package; build it with scripts/package.sh" >&2
  exit 1
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "test-package: needs root (debootstrap, chroot, mounts)" >&2
  exit 1
fi
start=$SECONDS

cache=${TARVELO_ROOT_CACHE:-/var/cache/tarvelo}
base="$cache/bookworm-minbase.tar"
if [ ! -f "$base" ]; then
  echo "test-package: making the base root in $base (once)"
  mkdir -p "$cache"
  # The machine's own Debian mirror, as apt's sources name it.
  mirror=$(grep -rhs '^URIs:.*debian/*$' /etc/apt/sources.list.d/ | head -n 1 | awk '{print $2}')
  [ -n "$mirror" ] ||
    mirror=$(grep -hs '^deb .*debian' /etc/apt/sources.list | head -n 1 | awk '{print $2}')
  fresh=$(mktemp -d "$cache/debootstrap.XXXXXX")
  debootstrap --variant=minbase bookworm "$fresh" "${mirror:-http://deb.debian.org/debian}" \
    >"$fresh.log" 2>&1 || {
    cat "$fresh.log" >&2
    rm -rf --one-file-system "$fresh" "$fresh.log"
    exit 1
  }
  tar -C "$fresh" -cf "$base.part" . && mv "$base.part" "$base"
  rm -rf --one-file-system "$fresh" "$fresh.log"
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/tarvelo-root.XXXXXX")
cleanup() {
  local m
  for m in var/cache/apt/archives tmp dev sys proc; do
    umount -l "$root/$m" 2>/dev/null || true
  done
  # Never remove through a mount that is still there (the kept packages are on the same
  # file system as the root).
  if grep -qF " $root/" /proc/mounts; then
    echo "test-package: $root still has mounts; left in place" >&2
  else
    rm -rf --one-file-system "$root"
  fi
}
trap cleanup EXIT
tar -C "$root" -xf "$base"
# apt fetches as the user _apt, who must be able to enter the root (the tarball keeps the
# mode of the private folder it was made in).
chmod 0755 "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
# A root that is thrown away after the run needs no fsync from dpkg for every file.
echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/unsafe-io"
# The machine's own apt sources in place of debootstrap's one line, where it has them.
if compgen -G '/etc/apt/sources.list.d/*.sources' >/dev/null; then
  rm -f "$root/etc/apt/sources.list"
  cp -a /etc/apt/sources.list.d/. "$root/etc/apt/sources.list.d/"
fi
mount -t proc proc "$root/proc"
mount -t sysfs sys "$root/sys"
mount --rbind /dev "$root/dev"
mount --make-rslave "$root/dev"
mount -t tmpfs tmpfs "$root/tmp"
# The packages apt downloads are kept for the next run.
mkdir -p "$cache/archives/partial"
mount --bind "$cache/archives" "$root/var/cache/apt/archives"

pkg="$root/root/pkg"
mkdir -p "$pkg"
cp "$deb" "$pkg/"
cp "$0" "$pkg/test-package.sh"
cp "$root_dir/scripts/lib/desktop.sh" "$pkg/desktop.sh"
# Twenty seconds of a tone: long enough to be playing while the sink is listened to.
sox -n -r 44100 -c 2 "$pkg/tone.wav" synth 20 sine 440 vol 0.5
lame --quiet -b 128 "$pkg/tone.wav" "$pkg/tone.mp3"
rm "$pkg/tone.wav"

chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
  /bin/bash /root/pkg/test-package.sh --inside "/root/pkg/$(basename "$deb")"
echo "test-package: passed in $((SECONDS - start)) s"
