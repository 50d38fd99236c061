#include "mp3file.h"

#include "services/mp3decoder.h"
#include "services/mp3layout.h"
#include "services/playerpolicy.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <sys/mman.h>
#include <unistd.h>

namespace tarvelo::fuzz {

namespace {

using services::Mp3Decoder;
using Status = Mp3Decoder::Status;
namespace mp3 = services::mp3;

// Enough frames to cover every start of a small input; a large one is checked in part.
constexpr std::int64_t kFrameCap = 2000;
constexpr int kStarts[] = { 0, 1, 37, 50, 99, 100 };

class Problems
{
public:
    template <typename... T> void add(const T &...parts)
    {
        std::ostringstream s;
        (s << ... << parts);
        list_.push_back(s.str());
    }
    std::vector<std::string> take() { return std::move(list_); }

private:
    std::vector<std::string> list_;
};

// The bytes in an anonymous in-memory file: the decoder reads through a descriptor, as it
// does from a file on disk.
class MemoryFile
{
public:
    explicit MemoryFile(std::span<const std::uint8_t> bytes)
        : fd_(::memfd_create("tarvelo-fuzz", MFD_CLOEXEC))
    {
        std::size_t done = 0;
        while (fd_ >= 0 && done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                ::close(fd_);
                fd_ = -1;
            } else {
                done += static_cast<std::size_t>(n);
            }
        }
    }
    ~MemoryFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;

    // The descriptor, rewound for a new decoder: libmpg123 reads from its current offset.
    int rewound() const
    {
        ::lseek(fd_, 0, SEEK_SET);
        return fd_;
    }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_;
};

mp3::ReadAt readerOf(std::span<const std::uint8_t> bytes)
{
    return [bytes](std::uint64_t offset, unsigned char *buf, std::size_t len) -> std::size_t {
        if (offset >= bytes.size())
            return 0;
        const std::size_t n = std::min<std::size_t>(len, bytes.size() - offset);
        std::memcpy(buf, bytes.data() + offset, n);
        return n;
    };
}

std::optional<mp3::Layout> checkLayout(std::span<const std::uint8_t> bytes, Problems &problems)
{
    const mp3::ReadAt read = readerOf(bytes);
    const auto layout = mp3::analyze(bytes.size(), read);
    if (!layout)
        return layout;
    if (layout->fileSize != bytes.size() || layout->audioEnd > layout->fileSize ||
        layout->audioStart >= layout->audioEnd)
        problems.add("layout: audio at ", layout->audioStart, "..", layout->audioEnd, " of ",
                     layout->fileSize, " bytes");
    if (layout->totalFrames < 1)
        problems.add("layout: ", layout->totalFrames, " frames");
    const mp3::FrameIndex index =
        mp3::buildFrameIndex(*layout, read, std::min(layout->totalFrames, kFrameCap));
    for (std::size_t i = 0; i < index.offsets.size(); ++i) {
        const auto at = static_cast<std::uint64_t>(index.offsets[i]);
        if (at < layout->firstAudioFrame() || at + 4 > layout->audioEnd ||
            (i > 0 && index.offsets[i] <= index.offsets[i - 1]))
            problems.add("index: entry ", i, " at ", at, " outside the audio or out of order");
    }
    return layout;
}

// The frames a decode from the beginning meets, by number.
struct Reference
{
    std::map<std::int64_t, std::int64_t> offsets; // where each frame began in the file
    bool capped = false;                          // the decode stopped at the frame cap
    bool ended = false; // the decode ran to the end of the track without an error

    // The first frame at or after `frame` that a decode meets; -1 when none does.
    std::int64_t firstFrom(std::int64_t frame) const
    {
        const auto it = offsets.lower_bound(frame);
        return it == offsets.end() ? -1 : it->first;
    }
};

Reference decodeFromTheStart(const MemoryFile &file, Problems &problems)
{
    Reference ref;
    Mp3Decoder d(file.rewound());
    if (!d.open())
        return ref;
    if (d.totalFrames() < 1)
        problems.add("decoder: ", d.totalFrames(), " frames");
    const std::size_t sampleBytes = d.format().sampleBytes();
    std::int64_t last = -1;
    while (!(ref.capped = std::ssize(ref.offsets) == kFrameCap)) {
        const Status s = d.decodeFrame();
        if (s != Status::Frame) {
            ref.ended = s == Status::End;
            break;
        }
        const std::int64_t frame = d.framesDecoded() - 1;
        // Gapless decoding drops the leading frames that hold nothing but the encoder's
        // delay: frame 1 may come first. After that, frame after frame.
        if (frame < 0 || frame <= last || (last >= 0 && frame != last + 1)) {
            problems.add("from the start: frame ", frame, " after frame ", last);
            break;
        }
        last = frame;
        if (d.pcm().size() % sampleBytes != 0)
            problems.add("from the start: frame ", frame, " holds part of a sample");
        ref.offsets.emplace(frame, d.frameOffset());
    }
    return ref;
}

void checkStart(const MemoryFile &file, int start, const Reference &ref,
                const std::optional<mp3::Layout> &layout, Problems &problems)
{
    Mp3Decoder d(file.rewound());
    if (!d.open())
        return;
    if (!d.seek(start))
        return; // libmpg123 refused the seek: the track ends, which is allowed
    const std::int64_t target = services::startFrame(d.totalFrames(), start);
    if (d.framesDecoded() != target)
        problems.add("start ", start, ": stands on frame ", d.framesDecoded(), ", not ", target);
    // The frame a decode from the beginning meets first from the target on. A target among
    // the leading frames gapless decoding drops (as many as the tag's encoder delay says)
    // has none: after a seek there libmpg123 may play them.
    const std::int64_t expected =
        start < 100 && !ref.offsets.empty() && target >= ref.offsets.begin()->first
            ? ref.firstFrom(target)
            : -1;
    // A VBR header's count is taken only where the file can hold that many frames, so a
    // start at 1 % of a file that plays to its end from the beginning plays something.
    if (start == 1 && layout && layout->vbrFrames && ref.ended && !ref.offsets.empty() &&
        target > ref.offsets.rbegin()->first)
        problems.add("start 1: frame ", target, " of ", d.totalFrames(),
                     " is past the last frame, ", ref.offsets.rbegin()->first, " (header count ",
                     *layout->vbrFrames, ")");

    services::ProgressTracker progress(d.totalFrames(), start);
    int lastProgress = -1;
    std::int64_t last = -1;
    for (int i = 0; i < 3; ++i) {
        if (d.decodeFrame() != Status::Frame) {
            if (i == 0 && expected >= 0)
                problems.add("start ", start, ": frame ", expected,
                             " decodes from the start but nothing plays after the seek");
            break;
        }
        const std::int64_t frame = d.framesDecoded() - 1;
        if (i == 0 ? (expected >= 0 && frame != expected) || (expected < 0 && frame < target)
                   : frame != last + 1) {
            problems.add("start ", start, " (frame ", target, "): decoded frame ", frame,
                         " after frame ", last);
            break;
        }
        last = frame;
        if (const auto p = progress.frameDecoded(d.framesDecoded())) {
            if (*p < lastProgress || *p < 0 || *p > 99)
                problems.add("start ", start, ": progress ", *p, " after ", lastProgress);
            lastProgress = *p;
        }
        if (i > 0)
            continue;
        // The start plays the frame it names: the bytes a decode from the start decodes
        // as that frame. Its samples may still differ a little (the bit reservoir and the
        // synthesis filter carry state from frame to frame), and a frame copied elsewhere
        // in the file sounds alike wherever it is, so the bytes tell, not the sound.
        const auto own = ref.offsets.find(frame);
        if (own != ref.offsets.end() && own->second != d.frameOffset())
            problems.add("start ", start, ": frame ", frame, " read at byte ", d.frameOffset(),
                         ", which a decode from the start reads at byte ", own->second);
    }
}

} // namespace

std::vector<std::string> checkMp3File(std::span<const std::uint8_t> bytes)
{
    Problems problems;
    const auto layout = checkLayout(bytes, problems);

    const MemoryFile file(bytes);
    if (!file.ok())
        return problems.take();
    const Reference ref = decodeFromTheStart(file, problems);
    for (const int start : kStarts)
        checkStart(file, start, ref, layout, problems);
    return problems.take();
}

} // namespace tarvelo::fuzz
