#include "services/mp3layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <mpg123.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace tarvelo::services::mp3;

namespace {

using Bytes = std::vector<unsigned char>;

ReadAt readerOf(const Bytes &b)
{
    return [&b](std::uint64_t offset, unsigned char *buf, std::size_t len) -> std::size_t {
        if (offset >= b.size())
            return 0;
        const std::size_t n = std::min<std::size_t>(len, b.size() - offset);
        std::memcpy(buf, b.data() + offset, n);
        return n;
    };
}

std::optional<Layout> analyzeBytes(const Bytes &b)
{
    return analyze(b.size(), readerOf(b));
}

// Headers used below: byte 1..3 after 0xFF.
struct Kind
{
    unsigned char b1, b2, b3;
    int size;
};
constexpr Kind kCbr128 { 0xFB, 0x90, 0x00, 417 };    // MPEG-1 L3 128k 44.1 kHz stereo
constexpr Kind kCbr32 { 0xFB, 0x10, 0x00, 104 };     // MPEG-1 L3 32k 44.1 kHz stereo
constexpr Kind kMono128 { 0xFB, 0x90, 0xC0, 417 };   // MPEG-1 L3 128k 44.1 kHz mono
constexpr Kind kLsfStereo { 0xF3, 0x80, 0x00, 208 }; // MPEG-2 L3 64k 22.05 kHz stereo
constexpr Kind kLsfMono { 0xF3, 0x80, 0xC0, 208 };   // MPEG-2 L3 64k 22.05 kHz mono
constexpr Kind kBig { 0xFB, 0xD0, 0x00, 835 };       // MPEG-1 L3 256k 44.1 kHz stereo

void appendFrame(Bytes &b, const Kind &k)
{
    const std::size_t at = b.size();
    b.resize(at + static_cast<std::size_t>(k.size), 0);
    b[at] = 0xFF;
    b[at + 1] = k.b1;
    b[at + 2] = k.b2;
    b[at + 3] = k.b3;
}

void appendFrames(Bytes &b, const Kind &k, int n)
{
    for (int i = 0; i < n; ++i)
        appendFrame(b, k);
}

void put32(Bytes &b, std::size_t at, std::uint32_t v)
{
    b[at] = static_cast<unsigned char>(v >> 24);
    b[at + 1] = static_cast<unsigned char>(v >> 16);
    b[at + 2] = static_cast<unsigned char>(v >> 8);
    b[at + 3] = static_cast<unsigned char>(v);
}

// A Xing/Info frame of kind `k` with its tag at `offset` into the frame.
void appendVbrFrame(Bytes &b, const Kind &k, std::size_t offset, const char *tag,
                    std::uint32_t flags, std::uint32_t frames)
{
    const std::size_t at = b.size();
    appendFrame(b, k);
    std::memcpy(&b[at + offset], tag, 4);
    put32(b, at + offset + 4, flags);
    put32(b, at + offset + 8, frames);
}

void appendId3v2(Bytes &b, std::uint32_t bodySize, bool footer)
{
    const unsigned char h[10] = { 'I',
                                  'D',
                                  '3',
                                  4,
                                  0,
                                  static_cast<unsigned char>(footer ? 0x10 : 0),
                                  static_cast<unsigned char>((bodySize >> 21) & 0x7F),
                                  static_cast<unsigned char>((bodySize >> 14) & 0x7F),
                                  static_cast<unsigned char>((bodySize >> 7) & 0x7F),
                                  static_cast<unsigned char>(bodySize & 0x7F) };
    b.insert(b.end(), h, h + 10);
    // A body full of false frame syncs: only the tag's size may be trusted.
    for (std::uint32_t i = 0; i < bodySize; ++i)
        b.push_back(i % 2 ? 0xFB : 0xFF);
    if (footer)
        b.insert(b.end(), { '3', 'D', 'I', 4, 0, 0x10, h[6], h[7], h[8], h[9] });
}

void appendTag(Bytes &b)
{
    const std::size_t at = b.size();
    b.resize(at + 128, ' ');
    std::memcpy(&b[at], "TAG", 3);
}

} // namespace

TEST(Mp3Header, ParsesEveryVersionAndLayer)
{
    struct Row
    {
        unsigned char h[4];
        int version, layer, bitrate, rate, channels, size, samples;
    };
    const Row rows[] = {
        { { 0xFF, 0xFB, 0x90, 0x00 }, 10, 3, 128000, 44100, 2, 417, 1152 },
        { { 0xFF, 0xFB, 0x92, 0x00 }, 10, 3, 128000, 44100, 2, 418, 1152 }, // padded
        { { 0xFF, 0xFB, 0x94, 0xC0 }, 10, 3, 128000, 48000, 1, 384, 1152 },
        { { 0xFF, 0xF3, 0x80, 0xC0 }, 20, 3, 64000, 22050, 1, 208, 576 },
        { { 0xFF, 0xE3, 0x40, 0x00 }, 25, 3, 32000, 11025, 2, 208, 576 },
        { { 0xFF, 0xE3, 0x18, 0x00 }, 25, 3, 8000, 8000, 2, 72, 576 },
        { { 0xFF, 0xFD, 0xA4, 0x00 }, 10, 2, 192000, 48000, 2, 576, 1152 },
        { { 0xFF, 0xFF, 0x10, 0x00 }, 10, 1, 32000, 44100, 2, 32, 384 },
    };
    for (const Row &r : rows) {
        const auto h = parseHeader(r.h);
        ASSERT_TRUE(h) << int(r.h[1]) << " " << int(r.h[2]);
        EXPECT_EQ(h->version, r.version);
        EXPECT_EQ(h->layer, r.layer);
        EXPECT_EQ(h->bitrate, r.bitrate);
        EXPECT_EQ(h->sampleRate, r.rate);
        EXPECT_EQ(h->channels, r.channels);
        EXPECT_EQ(h->size, r.size);
        EXPECT_EQ(h->samples, r.samples);
    }
}

TEST(Mp3Header, RejectsWhatIsNoFrame)
{
    const unsigned char bad[][4] = {
        { 0xFE, 0xFB, 0x90, 0x00 }, // no sync
        { 0xFF, 0xEB, 0x90, 0x00 }, // reserved version
        { 0xFF, 0xF9, 0x90, 0x00 }, // reserved layer
        { 0xFF, 0xFB, 0xF0, 0x00 }, // bad bit rate
        { 0xFF, 0xFB, 0x00, 0x00 }, // free format
        { 0xFF, 0xFB, 0x9C, 0x00 }, // reserved sample rate
    };
    for (const auto &h : bad)
        EXPECT_FALSE(parseHeader(h)) << int(h[1]) << " " << int(h[2]);
}

TEST(Mp3Layout, CountsFrames)
{
    struct Row
    {
        const char *name;
        Bytes bytes;
        std::uint64_t audioStart;
        bool info;
        std::int64_t total;
    };
    std::vector<Row> rows;
    {
        Row r { "plain CBR", {}, 0, false, 30 };
        appendFrames(r.bytes, kCbr128, 30);
        rows.push_back(std::move(r));
    }
    {
        // The tag's bytes are no frames: counted from the first frame, a 3000-byte tag
        // would add 7 frames.
        Row r { "ID3v2 with footer", {}, 3020, false, 30 };
        appendId3v2(r.bytes, 3000, true);
        appendFrames(r.bytes, kCbr128, 30);
        rows.push_back(std::move(r));
    }
    {
        Row r { "two ID3v2 tags", {}, 20 + 100 + 50, false, 5 };
        appendId3v2(r.bytes, 100, false);
        appendId3v2(r.bytes, 50, false);
        appendFrames(r.bytes, kCbr128, 5);
        rows.push_back(std::move(r));
    }
    {
        // Small frames: the 128-byte block would count as one more frame.
        Row r { "trailing TAG", {}, 0, false, 10 };
        appendFrames(r.bytes, kCbr32, 10);
        appendTag(r.bytes);
        rows.push_back(std::move(r));
    }
    {
        Row r { "TAG text that is no trailing block", {}, 0, false, 11 };
        appendFrames(r.bytes, kCbr32, 10);
        appendTag(r.bytes);
        r.bytes.push_back(0); // the block no longer ends the file
        rows.push_back(std::move(r));
    }
    {
        // VBR: the header's count wins over any arithmetic on the length (11 frames of the
        // first one's size) and over the frames there are (10: the file may be cut short).
        Row r { "Xing, MPEG-1 stereo", {}, 0, true, 12 };
        appendVbrFrame(r.bytes, kCbr128, 36, "Xing", 0x0F, 12);
        appendFrames(r.bytes, kBig, 5);
        appendFrames(r.bytes, kCbr32, 5);
        rows.push_back(std::move(r));
    }
    {
        Row r { "Info, MPEG-1 mono", {}, 0, true, 4 };
        appendVbrFrame(r.bytes, kMono128, 21, "Info", 0x01, 4);
        appendFrames(r.bytes, kMono128, 3);
        rows.push_back(std::move(r));
    }
    {
        Row r { "Xing, MPEG-2 stereo", {}, 0, true, 5 };
        appendVbrFrame(r.bytes, kLsfStereo, 21, "Xing", 0x03, 5);
        appendFrames(r.bytes, kLsfStereo, 3);
        rows.push_back(std::move(r));
    }
    {
        Row r { "Xing, MPEG-2 mono", {}, 0, true, 6 };
        appendVbrFrame(r.bytes, kLsfMono, 13, "Xing", 0x01, 6);
        appendFrames(r.bytes, kLsfMono, 3);
        rows.push_back(std::move(r));
    }
    {
        // No frame count in the header: the frames after the Xing frame, counted.
        Row r { "Xing without a count", {}, 0, true, 7 };
        appendVbrFrame(r.bytes, kCbr128, 36, "Xing", 0x06, 999);
        appendFrames(r.bytes, kCbr128, 7);
        rows.push_back(std::move(r));
    }
    {
        // Frames of several sizes: the length over the first frame's size would say 11.
        Row r { "Xing with a count of 0, VBR", {}, 0, true, 10 };
        appendVbrFrame(r.bytes, kCbr128, 36, "Xing", 0x0F, 0);
        appendFrames(r.bytes, kBig, 5);
        appendFrames(r.bytes, kCbr32, 5);
        rows.push_back(std::move(r));
    }
    {
        Row r { "Info with its flags cleared", {}, 0, true, 7 };
        appendVbrFrame(r.bytes, kCbr128, 36, "Info", 0, 7);
        appendFrames(r.bytes, kCbr128, 7);
        rows.push_back(std::move(r));
    }
    {
        // A count the file cannot hold is counted over: 5 frames of 835 bytes are no fewer
        // than 3 frames of the largest size and no more than 41 of the smallest.
        for (const std::uint32_t count : { 0xFFFFFFFFu, 42u, 2u, 1u }) {
            Row r { "Xing with a count the file cannot hold", {}, 0, true, 5 };
            appendVbrFrame(r.bytes, kCbr128, 36, "Xing", 0x0F, count);
            appendFrames(r.bytes, kBig, 5);
            rows.push_back(std::move(r));
        }
    }
    {
        // CRC protection: the two CRC bytes follow the header, the tag stays at byte 36.
        Row r { "Info behind a CRC", {}, 0, true, 6 };
        appendVbrFrame(r.bytes, { 0xFA, 0x90, 0x00, 417 }, 36, "Info", 0x0F, 6);
        r.bytes[4] = 0x60;
        r.bytes[5] = 0x0E;
        appendFrames(r.bytes, { 0xFA, 0x90, 0x00, 417 }, 6);
        rows.push_back(std::move(r));
    }
    {
        // A tag behind side information that is not zero is audio to the decoder: the
        // length rule over all the frames.
        Row r { "Xing behind side information", {}, 0, false, 6 };
        appendVbrFrame(r.bytes, kCbr128, 36, "Xing", 0x0F, 1000);
        r.bytes[20] = 0x01;
        appendFrames(r.bytes, kCbr128, 5);
        rows.push_back(std::move(r));
    }
    {
        Row r { "VBRI", {}, 0, false, 6 };
        appendFrame(r.bytes, kCbr128);
        std::memcpy(&r.bytes[36], "VBRI", 4);
        put32(r.bytes, 36 + 14, 6);
        appendFrames(r.bytes, kCbr128, 3);
        rows.push_back(std::move(r));
    }
    {
        // The VBRI frame is audio and counts.
        Row r { "VBRI with a count of 0xFFFFFFFF", {}, 0, false, 4 };
        appendFrame(r.bytes, kCbr128);
        std::memcpy(&r.bytes[36], "VBRI", 4);
        put32(r.bytes, 36 + 14, 0xFFFFFFFF);
        appendFrames(r.bytes, kCbr128, 3);
        rows.push_back(std::move(r));
    }
    {
        // Junk, with a lone sync that no second frame confirms, before the audio.
        Row r { "junk before the first frame", {}, 600, false, 4 };
        r.bytes.assign(600, 0x20);
        r.bytes[100] = 0xFF;
        r.bytes[101] = 0xFB;
        r.bytes[102] = 0x90;
        appendFrames(r.bytes, kCbr128, 4);
        rows.push_back(std::move(r));
    }
    {
        Row r { "a single frame", {}, 0, false, 1 };
        appendFrame(r.bytes, kCbr128);
        rows.push_back(std::move(r));
    }

    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const auto layout = analyzeBytes(r.bytes);
        ASSERT_TRUE(layout);
        EXPECT_EQ(layout->audioStart, r.audioStart);
        EXPECT_EQ(layout->firstIsInfo, r.info);
        EXPECT_EQ(layout->totalFrames, r.total);
    }
}

TEST(Mp3Layout, FindsNoAudioInWhatHoldsNone)
{
    std::vector<std::pair<const char *, Bytes>> rows;
    rows.emplace_back("empty", Bytes {});
    rows.emplace_back("text", Bytes(2000, 'a'));
    Bytes lone(1000, 0);
    lone[0] = 0xFF;
    lone[1] = 0xFB;
    lone[2] = 0x90;
    rows.emplace_back("one unconfirmed sync", lone);
    Bytes tagOnly;
    appendId3v2(tagOnly, 5000, false);
    rows.emplace_back("a tag and nothing else", tagOnly);
    Bytes cut;
    appendFrame(cut, kCbr128);
    cut.resize(200);
    rows.emplace_back("half a frame", cut);
    for (const auto &[name, bytes] : rows)
        EXPECT_FALSE(analyzeBytes(bytes)) << name;
}

// The index holds the frames that follow one another directly; past garbage or a change of
// stream the decoder reads on by itself. The count of a tag without one goes on across
// garbage, as the decoder does.
TEST(Mp3Layout, IndexEndsWhereTheFramesStopFollowingEachOther)
{
    Bytes b;
    appendVbrFrame(b, kCbr128, 36, "Info", 0x01, 20);
    appendFrames(b, kCbr128, 10);
    appendFrames(b, kBig, 5);
    b.insert(b.end(), 37, 0x55); // garbage between frames 14 and 15
    appendFrames(b, kCbr32, 5);
    const auto layout = analyzeBytes(b);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->totalFrames, 20);

    const FrameIndex index = buildFrameIndex(*layout, readerOf(b), 19);
    EXPECT_EQ(index.step, 1);
    ASSERT_EQ(index.offsets.size(), 15u);
    EXPECT_EQ(index.offsets[0], 417); // after the Info frame
    EXPECT_EQ(index.offsets[10], 417 + 10 * 417);
    EXPECT_EQ(index.offsets[14], 417 + 10 * 417 + 4 * 835);
    // Cancelled, it ends early.
    EXPECT_LE(buildFrameIndex(*layout, readerOf(b), 19, [] { return true; }).offsets.size(), 15u);

    // Without a count the frames are counted across the garbage.
    put32(b, 36 + 4, 0);
    const auto counted = analyzeBytes(b);
    ASSERT_TRUE(counted);
    EXPECT_EQ(counted->totalFrames, 20);

    // A change of sample rate ends the index too.
    Bytes change;
    appendFrames(change, kCbr128, 4);
    appendFrames(change, { 0xFB, 0x94, 0x00, 384 }, 4); // 128 kbit/s at 48 kHz
    const auto changing = analyzeBytes(change);
    ASSERT_TRUE(changing);
    EXPECT_EQ(buildFrameIndex(*changing, readerOf(change), 7).offsets.size(), 4u);
}

// The frame count and the frame offsets must agree with libmpg123's own full scan, or a
// seek through our index would land on the wrong frame.
TEST(Mp3Layout, FixturesAgreeWithLibmpg123)
{
    struct Row
    {
        const char *file;
        bool exactCount; // from a Xing/Info header; else the length rule, off by padding
    };
    const Row rows[] = {
        { "cbr.mp3", true },
        { "vbr.mp3", true },
        { "cbr-noinfo.mp3", false },
        { "id3v1.mp3", false },
        { "id3v2-big.mp3", true },
        { "mono.mp3", true },
        { "48k.mp3", true },
        { "22k.mp3", true },
        { "mpeg25.mp3", true },
        { "truncated.mp3", true },
        { "crc.mp3", true },
        { "crc-vbr.mp3", true },
        { "xing-count-max.mp3", true },
        { "xing-count-1.mp3", true },
        { "xing-count-0.mp3", true },
        { "info-noflags.mp3", true },
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.file);
        const std::string path = std::string(TARVELO_FIXTURE_DIR "/") + r.file;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        struct stat st
        {};
        ASSERT_EQ(::fstat(fd, &st), 0);
        const ReadAt read = [fd](std::uint64_t off, unsigned char *buf, std::size_t len) {
            const ssize_t n = ::pread(fd, buf, len, static_cast<off_t>(off));
            return n > 0 ? static_cast<std::size_t>(n) : 0;
        };
        const auto layout = analyze(static_cast<std::uint64_t>(st.st_size), read);
        ASSERT_TRUE(layout);

        mpg123_handle *mh = mpg123_new(nullptr, nullptr);
        mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
        mpg123_param(mh, MPG123_INDEX_SIZE, -1, 0); // grow: one entry per frame
        ASSERT_EQ(mpg123_open_fd(mh, fd), MPG123_OK);
        ASSERT_EQ(mpg123_scan(mh), MPG123_OK);
        off_t *offsets = nullptr;
        off_t step = 0;
        std::size_t fill = 0;
        ASSERT_EQ(mpg123_index(mh, &offsets, &step, &fill), MPG123_OK);
        ASSERT_GE(fill, 5u);

        const std::int64_t scanned = static_cast<std::int64_t>(fill) * step;
        if (std::string(r.file) != "truncated.mp3") {
            if (r.exactCount)
                EXPECT_EQ(layout->totalFrames, mpg123_framelength(mh));
            else
                EXPECT_NEAR(static_cast<double>(layout->totalFrames),
                            static_cast<double>(mpg123_framelength(mh)), 1.0);
        }
        const FrameIndex ours = buildFrameIndex(*layout, read, scanned - 1);
        for (std::size_t i = 0; i < fill; ++i) {
            const auto frame = static_cast<std::size_t>(i * static_cast<std::size_t>(step));
            ASSERT_LT(frame / static_cast<std::size_t>(ours.step), ours.offsets.size());
            ASSERT_EQ(ours.offsets[frame / static_cast<std::size_t>(ours.step)], offsets[i])
                << "frame " << frame;
        }
        mpg123_delete(mh);
        ::close(fd);
    }
}
