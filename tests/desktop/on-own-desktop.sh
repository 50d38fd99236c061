#!/usr/bin/env bash
# Runs a test program on a private desktop of its own, whatever desktop the suite itself runs
# on: one with the tray host that the first argument names (TARVELO_TRAY of
# scripts/lib/desktop.sh: xembed, sni or none), or, given as shell=NAME, a real desktop shell
# (TARVELO_SHELL of scripts/lib/shells.sh: gnome, gnome-appindicator or plasma). A desktop
# that does not start fails the test, with what its daemons printed.
#   on-own-desktop.sh <tray> <program> [arguments...]
#   on-own-desktop.sh shell=<shell> <program> [arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
case "$1" in
  shell=*)
    export TARVELO_SHELL=${1#shell=}
    source "$root/scripts/lib/shells.sh"
    start=shells_start
    ;;
  *)
    export TARVELO_TRAY=$1
    source "$root/scripts/lib/desktop.sh"
    start=desktop_start
    ;;
esac
shift

trap desktop_stop EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
"$start"
"$@"
