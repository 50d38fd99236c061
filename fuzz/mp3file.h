#pragma once

// The path a file takes through the player before any sound is made, driven from raw bytes:
// layout analysis, decoder open, seeks to a few start percentages and decoding with a frame
// cap. The fuzz target feeds it whatever the fuzzer makes; the test suite replays the seed
// corpus and the fixtures through it on every build.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarvelo::fuzz {

// Runs `bytes` through the file path and returns what it found wrong, empty when nothing.
// Beyond not crashing or hanging it checks what the player relies on:
// - the layout is consistent: audio within the file, at least one frame, frame offsets
//   rising and inside the audio;
// - a start lands where it says: after a seek to start % the decoder stands on frame
//   trunc(totalFrames * start / 100), and the frame it then decodes carries that number;
// - a start plays the frame it names: the first frame after the seek is read from the
//   bytes a decode from the beginning reads that frame from;
// - a start inside the frames a decode from the beginning meets plays something, and a
//   start at 1 % of a file with a VBR header count lands inside them;
// - frame numbers rise by one from frame to frame, and every frame is whole samples.
std::vector<std::string> checkMp3File(std::span<const std::uint8_t> bytes);

} // namespace tarvelo::fuzz
