#!/usr/bin/env bash
# Window fade benchmark: CPU and wall time of the fade on the X server, beside an idle event
# loop of the same length.
#
# Usage: bash bench/fade/run.sh [BUILD_DIR]   (starts its own virtual desktop unless
# TARVELO_TEST_DESKTOP=1 is set; RUNS=n changes the number of runs, 7 by default)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}

if [ "${TARVELO_TEST_DESKTOP:-}" != 1 ]; then
    # shellcheck source=/dev/null
    source "$root/scripts/lib/desktop.sh"
    trap desktop_stop EXIT
    desktop_start
fi

QT_QPA_PLATFORM=xcb "$build/bench/fade/fade_bench"
