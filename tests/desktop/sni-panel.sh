#!/usr/bin/env bash
# Starts xfce4-panel, a StatusNotifierItem host, on the desktop this environment names, with
# its settings and logs under the given folder, and waits until its host is registered. Prints
# the process ids of the daemons it started, one a line: they run on after this script ends,
# and the caller stops them. A panel that does not come fails, with what it printed.
#   sni-panel.sh <folder>
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/lib/desktop.sh"
DESKTOP_RUNTIME=$1
if ! desktop_start_tray_sni; then
  for pid in "${DESKTOP_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  exit 1
fi
printf '%s\n' "${DESKTOP_PIDS[@]}"
