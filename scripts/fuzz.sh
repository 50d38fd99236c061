#!/usr/bin/env bash
# Builds the libFuzzer target of the MP3 file path with clang (ASan + UBSan, in build-fuzz/)
# and runs it, nice'd, from the seed corpus in fuzz/corpus/mp3file. New inputs the fuzzer
# finds go to build-fuzz/corpus/; an input that crashes, hangs or fails a check is saved as
# build-fuzz/crash-*, timeout-* or oom-* and ends the run.
#   scripts/fuzz.sh                      5 minutes
#   scripts/fuzz.sh -max_total_time=60   any libFuzzer options instead
#   scripts/fuzz.sh build-fuzz/crash-X   replay one saved input
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"

bash "$root/scripts/install-deps.sh" --fuzz
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DTARVELO_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"

target="$build/fuzz/tarvelo_fuzz_mp3file"
if [ $# -gt 0 ] && [ -f "$1" ]; then
  exec "$target" "$@"
fi
[ $# -gt 0 ] || set -- -max_total_time=300
mkdir -p "$build/corpus"
cd "$build"
# -timeout: a few seconds is a hang for inputs of a few KiB; -max_len: a little above the
# largest seed.
exec nice -n 10 "$target" -timeout=10 -rss_limit_mb=2048 -max_len=16384 -print_final_stats=1 \
  "$@" "$build/corpus" "$root/fuzz/corpus/mp3file"
