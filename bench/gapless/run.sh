#!/usr/bin/env bash
# Benchmarks what a listener hears at a change of track, the playback service against mpg123
# in the same run, on a private desktop and sound server, from the sink's monitor.
#   bench/gapless/run.sh [build-dir]     (default: build/; RUNS=20 runs per figure)
# The tracks are 440 Hz and 660 Hz sines; the gap pair is one 4-second 440 Hz tone cut in
# two halves before encoding (LAME, 128 kbit/s), as tracks cut from one recording are.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-"$root/build"}
bench="$build/bench/gapless/gapless_bench"
runs=${RUNS:-20}
[ -x "$bench" ] || { echo "run.sh: build $bench first (scripts/build.sh)" >&2; exit 1; }
command -v mpg123 >/dev/null || { echo "run.sh: mpg123 is missing (scripts/install-deps.sh)" >&2; exit 1; }

data="$build/bench-data/gapless"
mkdir -p "$data"
tone() {  # seconds hz wav
  sox -V1 -R -n -r 44100 -c 2 -b 16 "$3" synth "$1" sine "$2" vol 0.5
}
if [ ! -s "$data/b.mp3" ]; then
  tone 4 440 "$data/whole.wav"
  sox "$data/whole.wav" "$data/a.wav" trim 0 2
  sox "$data/whole.wav" "$data/b.wav" trim 2 2
  tone 3 660 "$data/high.wav"
  for n in a b high; do lame --quiet -b 128 "$data/$n.wav" "$data/$n.mp3"; done
  rm -f "$data"/*.wav
fi

source "$root/scripts/lib/desktop.sh"
trap desktop_stop EXIT
desktop_start 2>/dev/null

echo "gap at a natural end ($runs runs each) ..." >&2
gap=$("$bench" gap "$runs" "$data/a.mp3" "$data/b.mp3")
echo "end value against the next track's first sound ($runs runs) ..." >&2
end=$("$bench" end "$runs" "$data/a.mp3" "$data/high.mp3")
echo "command-to-sound latency ($runs runs each) ..." >&2
sw=$("$bench" switch "$runs" "$data/a.mp3" "$data/high.mp3")

echo
echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"
row() {  # label service-line reference-line target
  read -r _ _ sm _ sp _ sx _ sf <<<"$2"
  read -r _ _ rm _ rp _ rx _ rf <<<"$3"
  awk -v l="$1" -v sm="$sm" -v sp="$sp" -v sx="$sx" -v rm="$rm" -v rp="$rp" -v t="$4" \
    -v sf="$sf" -v rf="$rf" 'BEGIN {
      printf "%-34s %8.2f ms (p95 %6.2f, max %6.2f)  mpg123 %8.2f ms (p95 %6.2f)  p95 ratio %s  %s  [failed runs %d/%d]\n",
        l, sm, sp, sx, rm, rp, (rp > 0 ? sprintf("%.2fx", sp / rp) : "-"), t, sf, rf }'
}
row "gap at a natural end" "$(grep '^gap_service' <<<"$gap")" "$(grep '^gap_mpg123' <<<"$gap")" "(target <= 10 ms)"
read -r _ _ em _ ep _ ex _ ef <<<"$end"
printf '%-34s %8.2f ms (p95 %6.2f, max %6.2f)  (target within 50 ms)  [failed runs %d]\n' \
  "end value after the next's sound" "$em" "$ep" "$ex" "$ef"
row "command to sound" "$(grep '^switch_service' <<<"$sw")" "$(grep '^switch_mpg123' <<<"$sw")" "(target p95 <= 100 ms)"
