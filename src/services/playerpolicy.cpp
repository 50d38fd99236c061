/*
 * Turns a start percentage into a frame, sizes the output buffer in whole frames, and gives
 * progress values that only move forward. ProgressTracker's first value is the start percentage;
 * later values are computed from the frames reached.
 */
#include "services/playerpolicy.h"

#include <algorithm>

namespace tarvelo::services {

int clampStart(int start)
{
    return std::clamp(start, 0, 100);
}

std::int64_t startFrame(std::int64_t totalFrames, int start)
{
    // Truncates: 1000 frames at start 40 gives frame 400; start 100 gives totalFrames itself.
    return static_cast<std::int64_t>(static_cast<double>(totalFrames) * clampStart(start) / 100.0);
}

std::size_t outputBufferBytes(std::size_t frameBytes)
{
    constexpr std::size_t kBuffer = 512 * 1024;
    if (frameBytes == 0)
        return kBuffer;
    // With frames of 4608 bytes: 524288 / 4608 = 113, so 520704 bytes; a frame above 512 KiB still
    // gets one.
    return std::max<std::size_t>(1, kBuffer / frameBytes) * frameBytes;
}

ProgressTracker::ProgressTracker(std::int64_t totalFrames, int start)
    : totalFrames_(totalFrames)
    , first_(std::min(clampStart(start), 99))
{}

std::optional<int> ProgressTracker::frameDecoded(std::int64_t framesDecoded)
{
    // The first call gives the start value whatever frame it is fed.
    int p = first_;
    if (last_ >= 0) {
        const double exact = totalFrames_ > 0 ? static_cast<double>(framesDecoded) * 100.0 /
                                                    static_cast<double>(totalFrames_)
                                              : 99.0;
        p = static_cast<int>(std::clamp(exact, 0.0, 99.0));
    }
    if (p <= last_)
        return std::nullopt;
    last_ = p;
    return p;
}

std::optional<std::int64_t> ProgressTracker::nextValueFrame() const
{
    if (last_ < 0)
        return 0;
    if (last_ >= 99)
        return std::nullopt;
    // The frame where trunc(frames * 100 / total) first reaches last_ + 1.
    return ((last_ + 1) * totalFrames_ + 99) / 100;
}

} // namespace tarvelo::services
