#include "services/mp3decoder.h"
#include "services/playerpolicy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <map>
#include <mpg123.h>
#include <string>
#include <unistd.h>
#include <vector>

using tarvelo::services::Mp3Decoder;
using Status = Mp3Decoder::Status;

namespace {

struct File
{
    explicit File(const char *name)
        : fd(::open((std::string(TARVELO_FIXTURE_DIR "/") + name).c_str(), O_RDONLY | O_CLOEXEC))
    {}
    ~File()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int fd;
};

using Pcm = std::vector<unsigned char>;

// Every frame's samples, by absolute frame number, decoding from the start.
std::map<std::int64_t, Pcm> decodeAll(const char *name, std::int64_t *total = nullptr)
{
    File f(name);
    Mp3Decoder d(f.fd);
    std::map<std::int64_t, Pcm> frames;
    if (!d.open())
        return frames;
    while (d.decodeFrame() == Status::Frame)
        frames[d.framesDecoded() - 1].assign(d.pcm().begin(), d.pcm().end());
    if (total)
        *total = d.totalFrames();
    return frames;
}

int maxSampleDifference(const Pcm &a, const Pcm &b)
{
    int most = 0;
    for (std::size_t i = 0; i + 1 < a.size(); i += 2) {
        std::int16_t x = 0;
        std::int16_t y = 0;
        std::memcpy(&x, &a[i], 2);
        std::memcpy(&y, &b[i], 2);
        most = std::max(most, std::abs(int(x) - int(y)));
    }
    return most;
}

// Every frame's samples, by libmpg123's own frame number, from libmpg123 alone decoding
// the file from its start with the decoder's settings (gapless, signed 16-bit in the first
// frame's rate and channels).
std::map<std::int64_t, Pcm> libmpg123Frames(const char *name)
{
    std::map<std::int64_t, Pcm> frames;
    File f(name);
    mpg123_handle *mh = mpg123_new(nullptr, nullptr);
    if (!mh)
        return frames;
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
    mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_FUZZY, 0);
    mpg123_format_none(mh);
    const long *rates = nullptr;
    std::size_t count = 0;
    mpg123_rates(&rates, &count);
    for (std::size_t i = 0; i < count; ++i)
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_open_fd(mh, f.fd) == MPG123_OK &&
        mpg123_getformat(mh, &rate, &channels, &encoding) == MPG123_OK) {
        // The first format for the whole file, as the decoder pins it.
        mpg123_format_none(mh);
        mpg123_format(mh, rate, channels, MPG123_ENC_SIGNED_16);
        off_t num = 0;
        unsigned char *audio = nullptr;
        std::size_t bytes = 0;
        int r;
        while ((r = mpg123_decode_frame(mh, &num, &audio, &bytes)) == MPG123_OK ||
               r == MPG123_NEW_FORMAT) {
            if (r == MPG123_OK)
                frames[num].assign(audio, audio + bytes);
        }
    }
    mpg123_delete(mh);
    return frames;
}

// Starts at 0, 1, 50 and 99 % of `file` land on frame trunc(frames * start / 100), the
// frames counted as libmpg123 numbers them, and play that frame's samples exactly: the
// decoder reads the frames before a start again, so nothing needs a tolerance here.
void expectStartsAgreeWithLibmpg123(const char *file)
{
    const auto reference = libmpg123Frames(file);
    ASSERT_FALSE(reference.empty());
    const auto frames = static_cast<std::int64_t>(reference.size());
    ASSERT_EQ(reference.rbegin()->first, frames - 1); // numbered 0 .. frames - 1
    for (int start : { 0, 1, 50, 99 }) {
        SCOPED_TRACE(testing::Message() << "start " << start);
        File f(file);
        Mp3Decoder d(f.fd);
        ASSERT_TRUE(d.open());
        EXPECT_TRUE(d.seeksByOwnIndex());
        // The progress is framesDecoded * 100 / totalFrames: right only with the count
        // libmpg123 decodes.
        EXPECT_EQ(d.totalFrames(), frames);
        ASSERT_TRUE(d.seek(start));
        const std::int64_t target = frames * start / 100;
        EXPECT_EQ(d.framesDecoded(), target);
        for (std::int64_t i = 0; i < std::min<std::int64_t>(2, frames - target); ++i) {
            ASSERT_EQ(d.decodeFrame(), Status::Frame);
            EXPECT_EQ(d.framesDecoded(), target + i + 1);
            const Pcm got(d.pcm().begin(), d.pcm().end());
            const Pcm &want = reference.at(target + i);
            ASSERT_EQ(got.size(), want.size()) << "frame " << target + i;
            EXPECT_EQ(maxSampleDifference(got, want), 0) << "frame " << target + i;
        }
    }
}

} // namespace

// Files whose first frame carries an Info/Xing tag that is easy to misread. Wherever the
// tag is and whatever its count says, a start must play the frame it names: one frame off
// is a few hundredths of a second of the wrong sound, a count read wrongly moves every
// start or plays nothing.
TEST(Mp3Decoder, StartsAgreeWithLibmpg123WhateverTheTagSays)
{
    struct Row
    {
        const char *file;
        const char *what;
    };
    const Row rows[] = {
        { "crc.mp3", "CRC-protected CBR: the Info tag is where it is without CRC" },
        { "crc-vbr.mp3", "CRC-protected VBR: the Xing count, not the length, gives the total" },
        { "xing-count-max.mp3", "a count of 0xFFFFFFFF on 5 frames" },
        { "xing-count-1.mp3", "a count of 1 on 5 frames" },
        { "xing-count-0.mp3", "a count of 0 on 5 frames: counted, the Xing frame not" },
        { "info-noflags.mp3", "an Info tag without flags: counted, the Info frame not" },
        { "xing-5.mp3", "the 5 frames with their true count" },
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.file << ": " << r.what);
        expectStartsAgreeWithLibmpg123(r.file);
    }
}

// Past garbage, or where the stream changes its rate, our frame index ends and libmpg123
// reads its own way to the start; the start must still play the frame a decode from the
// start numbers so.
TEST(Mp3Decoder, StartsPastDamageAgreeWithLibmpg123)
{
    for (const char *name : { "damaged.mp3", "format-change.mp3" }) {
        SCOPED_TRACE(name);
        const auto reference = libmpg123Frames(name);
        ASSERT_FALSE(reference.empty());
        for (int start : { 10, 37, 50, 90 }) {
            SCOPED_TRACE(testing::Message() << "start " << start);
            File f(name);
            Mp3Decoder d(f.fd);
            ASSERT_TRUE(d.open());
            ASSERT_TRUE(d.seek(start));
            const std::int64_t target = tarvelo::services::startFrame(d.totalFrames(), start);
            EXPECT_EQ(d.framesDecoded(), target);
            const auto want = reference.lower_bound(target);
            if (want == reference.end()) {
                EXPECT_NE(d.decodeFrame(), Status::Frame); // a count from the length, too high
                continue;
            }
            ASSERT_EQ(d.decodeFrame(), Status::Frame);
            EXPECT_EQ(d.framesDecoded() - 1, want->first);
            const Pcm got(d.pcm().begin(), d.pcm().end());
            ASSERT_EQ(got.size(), want->second.size());
            // Converted to the first rate, a frame also carries the resampler's history,
            // which no seek restores.
            if (std::string(name) != "format-change.mp3") {
                EXPECT_LE(maxSampleDifference(got, want->second), 2);
            }
        }
    }
}

// What is heard after a start at N % must be frame trunc(total * N / 100) itself, with the
// samples a decode from the beginning gives it, on CBR and VBR files alike.
TEST(Mp3Decoder, StartLandsExactlyOnTheFrame)
{
    for (const char *name : { "cbr.mp3", "vbr.mp3", "cbr-noinfo.mp3", "id3v2-big.mp3", "mono.mp3",
                              "22k.mp3", "mpeg25.mp3" }) {
        SCOPED_TRACE(name);
        std::int64_t total = 0;
        const auto reference = decodeAll(name, &total);
        ASSERT_FALSE(reference.empty());
        // Decoding from the start meets every counted frame.
        EXPECT_NEAR(static_cast<double>(reference.rbegin()->first + 1), static_cast<double>(total),
                    1.0);
        for (int start : { 10, 37, 50, 90, 99 }) {
            SCOPED_TRACE(start);
            File f(name);
            Mp3Decoder d(f.fd);
            ASSERT_TRUE(d.open());
            EXPECT_TRUE(d.seeksByOwnIndex());
            ASSERT_TRUE(d.seek(start));
            const std::int64_t target = total * start / 100;
            EXPECT_EQ(d.framesDecoded(), target);
            for (std::int64_t i = 0; i < std::min<std::int64_t>(3, total - target); ++i) {
                ASSERT_EQ(d.decodeFrame(), Status::Frame);
                const std::int64_t frame = d.framesDecoded() - 1;
                EXPECT_EQ(frame, target + i);
                const auto ref = reference.find(frame);
                ASSERT_NE(ref, reference.end());
                // The same samples, but for the last bit: the synthesis filter's rounding
                // state after a seek differs from a run from the start for a frame or two.
                const Pcm got(d.pcm().begin(), d.pcm().end());
                ASSERT_EQ(got.size(), ref->second.size()) << "frame " << frame;
                EXPECT_LE(maxSampleDifference(got, ref->second), 2) << "frame " << frame;
            }
        }
    }
}

TEST(Mp3Decoder, StartAtTheEndDecodesNothing)
{
    File f("cbr.mp3");
    Mp3Decoder d(f.fd);
    ASSERT_TRUE(d.open());
    ASSERT_TRUE(d.seek(100));
    EXPECT_EQ(d.decodeFrame(), Status::End);
}

TEST(Mp3Decoder, PinsTheFirstFormatWhenTheFileChangesIt)
{
    // 1 s at 22.05 kHz mono, then 1 s at 44.1 kHz stereo and 1 s at 48 kHz stereo: all of it
    // comes out at 22.05 kHz mono, about 3 s of it.
    File f("format-change.mp3");
    Mp3Decoder d(f.fd);
    ASSERT_TRUE(d.open());
    EXPECT_EQ(d.format(), (Mp3Decoder::Format { 22050, 1 }));
    std::size_t bytes = 0;
    Status s;
    while ((s = d.decodeFrame()) == Status::Frame)
        bytes += d.pcm().size();
    EXPECT_EQ(s, Status::End);
    EXPECT_NEAR(static_cast<double>(bytes) / (22050.0 * 2), 3.0, 0.2); // each part has its padding
}

TEST(Mp3Decoder, RejectsFilesWithoutAudio)
{
    for (const char *name : { "empty.mp3", "text.mp3", "png.mp3" }) {
        File f(name);
        Mp3Decoder d(f.fd);
        EXPECT_FALSE(d.open()) << name;
    }
    // Noise may hold a few chance frames; it must end either way, and soon.
    File f("random.mp3");
    Mp3Decoder d(f.fd);
    if (d.open()) {
        int frames = 0;
        while (d.decodeFrame() == Status::Frame)
            ASSERT_LT(++frames, 100000);
    }
}

TEST(Mp3Decoder, TruncatedFileEndsAfterWhatDecodes)
{
    File f("truncated.mp3");
    Mp3Decoder d(f.fd);
    ASSERT_TRUE(d.open());
    Status s;
    while ((s = d.decodeFrame()) == Status::Frame) {
    }
    EXPECT_NE(s, Status::Frame);
    // About half of the counted frames were there.
    EXPECT_NEAR(static_cast<double>(d.framesDecoded()) / static_cast<double>(d.totalFrames()), 0.5,
                0.05);
}
