#!/usr/bin/env bash
# Writes the seed corpus of the MP3 file fuzz target into corpus/mp3file/ (sox and lame).
# The seeds are committed: rerun this only to change them. Each is a small file of one
# kind the player meets, so that the fuzzer starts from every branch of the layout reading.
# The found-*.mp3 beside them are inputs on which the fuzzer found a fault, kept so that
# the fault stays fixed; this script leaves them alone.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out="$here/corpus/mp3file"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

tone() { sox -R -n -r "$2" -c "$3" -b 16 "$4" synth "$1" sine 440 vol 0.5; }
noisy() { sox -V1 -R -n -r "$2" -c "$3" -b 16 "$4" synth "$1" sine 440 whitenoise vol 0.5; }
mp3() { lame --quiet --noreplaygain "$@"; }
# put FILE OFFSET BYTES: overwrites bytes of FILE in place; BYTES as printf escapes.
put() { printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }

tone 0.3 44100 2 "$work/t.wav"
noisy 4000s 44100 2 "$work/n.wav"

mp3 -b 128 "$work/t.wav" "$out/cbr-info.mp3"
mp3 -t -b 128 "$work/t.wav" "$out/cbr-noinfo.mp3"
mp3 -p -b 128 "$work/t.wav" "$out/crc.mp3"
mp3 -p -V 2 "$work/n.wav" "$out/crc-vbr.mp3"
mp3 -V 2 "$work/n.wav" "$out/xing-5.mp3"
# The Xing count of a 44.1 kHz stereo MPEG-1 frame is at byte 44, its flags at byte 40.
for count in max 1 0; do cp "$out/xing-5.mp3" "$out/xing-count-$count.mp3"; done
put "$out/xing-count-max.mp3" 44 '\xff\xff\xff\xff'
put "$out/xing-count-1.mp3" 44 '\x00\x00\x00\x01'
put "$out/xing-count-0.mp3" 44 '\x00\x00\x00\x00'
cp "$out/cbr-info.mp3" "$out/info-noflags.mp3"
put "$out/info-noflags.mp3" 40 '\x00\x00\x00\x00'

tone 0.3 44100 1 "$work/m.wav"
mp3 -m m -b 64 "$work/m.wav" "$out/mono.mp3"
tone 0.3 48000 2 "$work/48.wav"
mp3 -b 128 --resample 48 "$work/48.wav" "$out/48k.mp3"
tone 0.3 22050 2 "$work/22.wav"
mp3 -b 64 --resample 22.05 "$work/22.wav" "$out/mpeg2.mp3"
tone 0.3 11025 1 "$work/11.wav"
mp3 -b 16 --resample 11.025 "$work/11.wav" "$out/mpeg25.mp3"

# ID3v2 (a 100-byte padded tag) before the audio, an ID3v1 block after it.
{
  printf 'ID3\x03\x00\x00\x00\x00\x00\x64'
  head -c 100 /dev/zero
  cat "$out/cbr-noinfo.mp3"
  printf 'TAG%-125s' 'Tarvelo'
} >"$out/id3-both.mp3"

tone 0.1 22050 1 "$work/f1.wav"
tone 0.1 44100 2 "$work/f2.wav"
mp3 -t -m m -b 32 --resample 22.05 "$work/f1.wav" "$work/f1.mp3"
mp3 -t -b 128 --resample 44.1 "$work/f2.wav" "$work/f2.mp3"
cat "$work/f1.mp3" "$work/f2.mp3" >"$out/format-change.mp3"

size=$(stat -c %s "$out/cbr-info.mp3")
head -c $((size / 2 + 211)) "$out/cbr-info.mp3" >"$out/truncated.mp3"
