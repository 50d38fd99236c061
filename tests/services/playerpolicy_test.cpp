#include "services/playerpolicy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace tarvelo::services;

TEST(PlayerPolicy, StartFrameTruncatesAndClamps)
{
    struct Row
    {
        std::int64_t total;
        int start;
        std::int64_t frame;
    };
    const Row rows[] = {
        { 153, 0, 0 },         { 153, 50, 76 }, { 153, 99, 151 },
        { 153, 100, 153 },     { 153, -20, 0 }, { 153, 170, 153 },
        { 137814, 50, 68907 }, { 3, 50, 1 },    { 1, 99, 0 },
    };
    for (const Row &r : rows)
        EXPECT_EQ(startFrame(r.total, r.start), r.frame) << r.total << " at " << r.start;
    EXPECT_EQ(clampStart(-1), 0);
    EXPECT_EQ(clampStart(101), 100);
    EXPECT_EQ(clampStart(42), 42);
}

TEST(PlayerPolicy, OutputBufferHoldsWholeFramesOfHalfAMebibyte)
{
    // 44.1 kHz stereo: 113 frames of 4608 bytes, 2.95 s.
    EXPECT_EQ(outputBufferBytes(1152 * 4), 113u * 4608u);
    // MPEG-2 mono: 455 frames of 1152 bytes.
    EXPECT_EQ(outputBufferBytes(576 * 2), 455u * 1152u);
    EXPECT_EQ(outputBufferBytes(0), 512u * 1024u);
    EXPECT_EQ(outputBufferBytes(600000), 600000u); // never less than one frame
}

TEST(ProgressTracker, SendsEachValueOnceFromTheStart)
{
    struct Row
    {
        std::int64_t total;
        int start;
    };
    for (const Row r :
         { Row { 153, 0 }, Row { 153, 50 }, Row { 40, 0 }, Row { 40, 73 }, Row { 137814, 25 } }) {
        SCOPED_TRACE(testing::Message() << r.total << " frames from " << r.start);
        ProgressTracker t(r.total, r.start);
        std::vector<int> sent;
        // Decoding runs past the counted frames, as it may on a file whose count is short.
        for (std::int64_t f = startFrame(r.total, r.start) + 1; f <= r.total + 5; ++f)
            if (const auto v = t.frameDecoded(f))
                sent.push_back(*v);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.front(), r.start);
        EXPECT_EQ(sent.back(), 99);
        EXPECT_TRUE(std::is_sorted(sent.begin(), sent.end()));
        EXPECT_EQ(std::adjacent_find(sent.begin(), sent.end()), sent.end());
        if (r.total >= 100) {
            // At least one frame per percent: every value is sent.
            EXPECT_EQ(sent.size(), static_cast<std::size_t>(100 - r.start));
        }
    }
}

TEST(ProgressTracker, ClampsTheFirstValueToNinetyNine)
{
    ProgressTracker t(10, 100);
    EXPECT_EQ(t.frameDecoded(10), 99);
    EXPECT_FALSE(t.frameDecoded(11));
}

// A frame behind the value last given, as a corrected timing report or the end of a track
// counted in samples can give, moves nothing back; the values go on from there.
TEST(ProgressTracker, NeverGoesBack)
{
    ProgressTracker t(100, 0);
    EXPECT_EQ(t.frameDecoded(1), 0);
    EXPECT_EQ(t.frameDecoded(99), 99);
    EXPECT_FALSE(t.frameDecoded(98));
    EXPECT_FALSE(t.frameDecoded(99));

    ProgressTracker u(200, 50);
    EXPECT_EQ(u.frameDecoded(101), 50);
    EXPECT_EQ(u.frameDecoded(130), 65);
    EXPECT_FALSE(u.frameDecoded(120));
    EXPECT_EQ(u.frameDecoded(132), 66);
}
