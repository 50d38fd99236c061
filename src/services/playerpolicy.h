#pragma once

// The player's own rules over a track's frames: the frame a start percentage lands on, how
// much decoded sound it keeps ahead of what is heard, and which progress values it sends.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tarvelo::services {

// The start percentage the player uses: clamped to 0..100.
int clampStart(int start);

// The frame a start percentage lands on: trunc(totalFrames * start / 100), start clamped.
std::int64_t startFrame(std::int64_t totalFrames, int start);

// The output buffer: 512 KiB of decoded audio in whole frames of `frameBytes` each (about
// 3 s at 44.1 kHz stereo). Never less than one frame.
std::size_t outputBufferBytes(std::size_t frameBytes);

// The progress values of one player. Fed the absolute number of frames reached (the player
// feeds it the frame being heard), it gives the value to send, if any: clamped to 0..99,
// only when it moves on. A frame behind the last value gives nothing: the position heard can
// seem to step back a little (a sound server's timing report that corrects the time it
// gave, the end of a track counted in decoded samples rather than in frames), and the
// slider must not jump back with it. The first value is the start percentage itself, so that a
// start at 40 % sends 40 first even on a track too short for every percent to have a frame of its
// own.
class ProgressTracker
{
public:
    ProgressTracker(std::int64_t totalFrames, int start);
    std::optional<int> frameDecoded(std::int64_t framesDecoded);
    // The first frame at which frameDecoded() gives a new value: no later than the frame the
    // next percent begins on. Nullopt once 99 has been given; 0 before the first value.
    std::optional<std::int64_t> nextValueFrame() const;

private:
    std::int64_t totalFrames_;
    int first_;
    int last_ = -1;
};

} // namespace tarvelo::services
