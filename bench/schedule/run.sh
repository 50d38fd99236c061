#!/usr/bin/env bash
# Schedule benchmark: how soon after a period's wall-clock second begins the program acts.
# The whole program, with one 60-second track added through its own file dialog, is given
# five periods at a time in its schedule window (start at S, end at S + 2, the next period
# three seconds later), four rounds: 20 periods. Seen from outside through `pactl subscribe`:
#   - start: from the beginning of the period's start second to the creation of the
#     program's stream (the sink input's "new" event), and to its first sound: the first
#     loud block of a recording of the sink's monitor, stamped as it arrives (5 ms blocks);
#   - end: from the beginning of the period's end second to the first change of the sink
#     after it, which is the first step of the volume fade.
# Prints the median and the maximum of each, in milliseconds.
#
# Usage: bash bench/schedule/run.sh [BUILD_DIR]   (needs the tools of scripts/install-deps.sh;
# starts its own virtual desktop and sound server unless TARVELO_TEST_DESKTOP=1 is set)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
tarvelo=$(find "$build/src" -name tarvelo -type f -perm -u+x | head -n1)
rounds=${ROUNDS:-4}

if [ "${TARVELO_TEST_DESKTOP:-}" != 1 ]; then
    # shellcheck source=/dev/null
    source "$root/scripts/lib/desktop.sh"
    trap desktop_stop EXIT
    desktop_start
fi

work=$(mktemp -d)
pids=()
cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap 'cleanup; declare -F desktop_stop >/dev/null && desktop_stop || true' EXIT

sox -n -r 44100 -c 2 "$work/tone.wav" synth 60 sine 440 2>/dev/null
lame --quiet -b 128 "$work/tone.wav" "$work/track.mp3"
rm "$work/tone.wav"
pactl set-sink-volume @DEFAULT_SINK@ 40000

click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
wait_for() { # title
    local i
    for i in $(seq 1 100); do
        xdotool search --name "^$1\$" 2>/dev/null | tail -n1 && return 0
        sleep 0.1
    done
    return 1
}
window_of_size() { # the program's visible window of the given size
    local w
    for w in $(xdotool search --onlyvisible --class '^Tarvelo$' 2>/dev/null); do
        if xwininfo -id "$w" | grep -q "Width: $1\$" && xwininfo -id "$w" | grep -q "Height: $2\$"; then
            echo "$w"
            return 0
        fi
    done
    return 1
}

"$tarvelo" >"$work/tarvelo.log" 2>&1 &
pids+=($!)
main=""
for _ in $(seq 1 100); do main=$(window_of_size 244 267) && break; sleep 0.1; done
[ -n "$main" ] || { echo "main window not found" >&2; exit 1; }
sleep 2
click "$main" 100 150 # the empty list opens the add dialog
wait_for '请选择要加入播放列表的MP3文件' >/dev/null
sleep 0.5
xdotool type --delay 10 "$work/track.mp3"
xdotool key Return
sleep 1

# Every event of the sound server, stamped with the wall time it arrived.
pactl subscribe 2>/dev/null | while IFS= read -r line; do
    printf '%s %s\n' "$EPOCHREALTIME" "$line"
done >"$work/events" &
pids+=($!)

# The sink's monitor, read in 5 ms blocks as they arrive: the wall time at which sound
# begins after at least 300 ms of silence. A stream of zeros keeps the null sink running, so
# that the monitor delivers silence between the periods rather than nothing.
pacat --playback --raw --format=s16le --rate=44100 --channels=2 --latency-msec=10 \
    --client-name=bench-keepalive /dev/zero 2>/dev/null &
pids+=($!)
parec --raw --format=s16le --rate=44100 --channels=2 --latency-msec=5 \
    -d "$(pactl get-default-sink).monitor" 2>/dev/null | python3 -c '
import array, sys, time
block = 441 * 4 // 2  # 5 ms of 16-bit stereo at 44.1 kHz, in bytes
quiet_since = time.time()
out = open(sys.argv[1], "w", buffering=1)
while True:
    data = sys.stdin.buffer.read(block)
    if not data:
        break
    now = time.time()
    loud = max(abs(v) for v in array.array("h", data)) > 300
    if loud and quiet_since is not None and now - quiet_since >= 0.3:
        print(f"{now:.6f}", file=out)
    quiet_since = None if loud else (quiet_since or now)
' "$work/onsets" &
pids+=($!)
sleep 1

click "$main" 122 12 # the schedule button
panel=""
for _ in $(seq 1 50); do panel=$(window_of_size 374 213) && break; sleep 0.1; done
[ -n "$panel" ] || { echo "schedule window not found" >&2; exit 1; }
sleep 1.5

: >"$work/periods"
for round in $(seq 1 "$rounds"); do
    now=$(date +%s)
    first=$((now + 6))
    for k in 0 1 2 3 4; do
        s=$((first + 3 * k))
        e=$((s + 2))
        echo "$s $e" >>"$work/periods"
        for t in "$s" "$e"; do
            read -r h m sec < <(date -d "@$t" '+%-H %-M %-S')
            xdotool type "$h"; xdotool key Tab
            xdotool type "$m"; xdotool key Tab
            xdotool type "$sec"; xdotool key Tab
        done
    done
    click "$panel" 247 15 # start
    if [ "$(date +%s)" -ge "$first" ]; then
        echo "typing took too long" >&2
        exit 1
    fi
    sleep $((first + 15 - $(date +%s) + 1))
    click "$panel" 247 15 # cancel
    click "$panel" 334 15 # clear; the caret goes to the first box
    sleep 0.3
done
sleep 1

python3 - "$work/periods" "$work/events" "$work/onsets" <<'PY'
import re, statistics, sys
periods = [tuple(map(int, l.split())) for l in open(sys.argv[1])]
events = []
for line in open(sys.argv[2]):
    t, rest = line.split(' ', 1)
    events.append((float(t), rest.strip()))
def first_after(t0, pattern):
    for t, what in events:
        if t0 - 0.2 <= t <= t0 + 1.5 and re.search(pattern, what):
            return (t - t0) * 1000
    return None
starts = [first_after(s, r"'new' on sink-input") for s, _ in periods]
onsets = [float(l) for l in open(sys.argv[3])]
sounds = []
for s, _ in periods:
    after = [t for t in onsets if s - 0.2 <= t <= s + 1.5]
    sounds.append((after[0] - s) * 1000 if after else None)
ends = [first_after(e, r"'change' on sink #") for _, e in periods]
removed = [first_after(e, r"'remove' on sink-input") for _, e in periods]
for name, values in (("start to stream", starts), ("start to first sound at the monitor", sounds),
                     ("end to first fade step", ends), ("end to the stream's removal", removed)):
    seen = [v for v in values if v is not None]
    print(name + ": " + " ".join(f"{v:.0f}" if v is not None else "-" for v in values))
    missing = len(values) - len(seen)
    print(f"{name}: median {statistics.median(seen):.1f} ms, max {max(seen):.1f} ms, "
          f"min {min(seen):.1f} ms over {len(seen)} periods" + (f", {missing} not seen" if missing else ""))
PY
