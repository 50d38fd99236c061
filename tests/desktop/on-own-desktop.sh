#!/usr/bin/env bash
# Runs a test program on a private desktop of its own, with the tray host that the first
# argument names (TARVELO_TRAY of scripts/lib/desktop.sh: xembed, sni or none), whatever
# desktop the suite itself runs on. A desktop that does not start fails the test, with what
# its daemons printed.
#   on-own-desktop.sh <tray> <program> [arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export TARVELO_TRAY=$1
shift

source "$root/scripts/lib/desktop.sh"
trap desktop_stop EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
desktop_start
"$@"
