#include "services/mp3decoder.h"

#include "services/playerpolicy.h"

#include <mpg123.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvelo::services {

void Mp3Decoder::HandleDelete::operator()(mpg123_handle_struct *h) const
{
    mpg123_close(h);
    mpg123_delete(h);
}

Mp3Decoder::Mp3Decoder(int fd)
    : fd_(fd)
{
    // mpg123_init() is needed only by libmpg123 before 1.27 and does nothing afterwards;
    // calling it once keeps older builds right.
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

Mp3Decoder::~Mp3Decoder() = default;

mp3::ReadAt Mp3Decoder::reader() const
{
    // pread leaves the descriptor's offset, which libmpg123 reads from, untouched. The file
    // is never mapped: one truncated while it plays would then fault instead of ending.
    const int fd = fd_;
    return [fd](std::uint64_t offset, unsigned char *buf, std::size_t len) -> std::size_t {
        std::size_t got = 0;
        while (got < len) {
            const ssize_t n = ::pread(fd, buf + got, len - got, static_cast<off_t>(offset + got));
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        return got;
    };
}

bool Mp3Decoder::open(const std::atomic<bool> *cancel)
{
    int err = MPG123_OK;
    mh_.reset(mpg123_new(nullptr, &err));
    if (!mh_)
        return false;
    mpg123_handle *mh = mh_.get();
    // Quiet: nothing is printed. ID3v2 tags are skipped without being parsed, so that a tag
    // of several MiB costs no memory.
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_SKIP_ID3V2 | MPG123_GAPLESS, 0);
    mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_FUZZY, 0);

    // Any rate and either channel count, as signed 16-bit samples, until the first frame is
    // known.
    mpg123_format_none(mh);
    const long *rates = nullptr;
    std::size_t count = 0;
    mpg123_rates(&rates, &count);
    for (std::size_t i = 0; i < count; ++i)
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);

    if (mpg123_open_fd(mh, fd_) != MPG123_OK)
        return false;
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels < 1)
        return false;
    format_ = { rate, channels };
    // The frame libmpg123 has just parsed, and where: frame 0, or frame 1 when gapless
    // decoding drops a frame 0 that holds nothing but the encoder's delay.
    const auto anchorFrame = static_cast<std::int64_t>(mpg123_tellframe(mh));
    const auto anchorOffset = static_cast<std::int64_t>(mpg123_framepos(mh));

    // Pin the output to this one format for the rest of the file. A file whose later frames
    // change rate or channels (joined from two recordings) is then converted by libmpg123
    // into the format the stream already plays, with no gap and no new stream.
    mpg123_format_none(mh);
    mpg123_format(mh, rate, channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_SIGNED_16);

    struct stat st
    {};
    if (::fstat(fd_, &st) == 0)
        layout_ = mp3::analyze(static_cast<std::uint64_t>(st.st_size), reader(),
                               [cancel] { return cancel && cancel->load(); });
    if (layout_) {
        totalFrames_ = layout_->totalFrames;
        // Our frame offsets serve as libmpg123's seek index only where both find the same
        // frames: in a damaged file the two may take different bytes for the first frame.
        // (The anchor is one of the first few frames, so this walk is short.)
        if (anchorFrame >= 0 && anchorFrame < 64) {
            const auto index = mp3::buildFrameIndex(*layout_, reader(), anchorFrame);
            offsetsAgree_ = std::ssize(index.offsets) > anchorFrame &&
                            index.offsets[static_cast<std::size_t>(anchorFrame)] == anchorOffset;
        }
    } else {
        // Frames libmpg123 decodes but the header walk cannot follow (free format):
        // libmpg123's own estimate is the best there is.
        totalFrames_ = std::max<std::int64_t>(1, mpg123_framelength(mh));
    }
    return true;
}

std::size_t Mp3Decoder::frameBytes() const
{
    const int samples = layout_ ? layout_->first.samples : 1152;
    return static_cast<std::size_t>(samples) * format_.sampleBytes();
}

bool Mp3Decoder::seek(int start, const std::atomic<bool> *cancel)
{
    const std::int64_t target = startFrame(totalFrames_, start);
    framesDecoded_ = target;
    if (target <= 0)
        return true;
    if (target >= totalFrames_) {
        atEnd_ = true;
        return true;
    }
    mpg123_handle *mh = mh_.get();
    const std::function<bool()> cancelled = [cancel] { return cancel && cancel->load(); };
    std::int64_t from = 0;
    if (layout_ && offsetsAgree_) {
        // libmpg123 seeks accurately only by reading every frame from the last point it
        // knows, which on an hour-long file takes a tenth of a second. Walking the headers
        // ourselves in large reads takes a few milliseconds; handing it the offsets as its
        // frame index makes its seek exact and immediate.
        auto index = mp3::buildFrameIndex(*layout_, reader(), target, cancelled);
        if (cancelled())
            return false;
        if (!index.offsets.empty()) {
            std::vector<off_t> offsets(index.offsets.begin(), index.offsets.end());
            mpg123_set_index(mh, offsets.data(), static_cast<off_t>(index.step), offsets.size());
            from = static_cast<std::int64_t>(index.offsets.size() - 1) * index.step;
        }
        if (index.complete)
            return mpg123_seek_frame(mh, static_cast<off_t>(target), SEEK_SET) >= 0;
    }
    return stepTo(target, from, cancelled);
}

bool Mp3Decoder::stepTo(std::int64_t target, std::int64_t from,
                        const std::function<bool()> &cancelled)
{
    // Garbage, a change of stream or a first frame we place elsewhere lies before the
    // target. libmpg123's own seek resynchronises from wherever it jumps to, and in a
    // damaged stream may find no frame where a decode from the start finds several. So it
    // jumps only to the last frame both of us agree on, and from there its parser steps
    // from frame to frame as a decode does, without decoding. The last few frames before the
    // target are decoded, so that the bit reservoir and the synthesis filter hold what a
    // decode from the start leaves in them.
    constexpr std::int64_t kPreroll = 4;
    mpg123_handle *mh = mh_.get();
    if (from > 0 && mpg123_seek_frame(mh, static_cast<off_t>(from), SEEK_SET) < 0)
        return false;
    for (std::int64_t n = 1; mpg123_tellframe(mh) < target - kPreroll; ++n) {
        if (n % 1024 == 0 && cancelled())
            return false;
        const int r = mpg123_framebyframe_next(mh);
        if (r != MPG123_OK && r != MPG123_NEW_FORMAT) {
            atEnd_ = true; // the frames end before the target
            return true;
        }
    }
    for (;;) {
        const Status s = decodeFrame();
        if (s == Status::End) {
            framesDecoded_ = target; // the frames end before the target
            return true;
        }
        if (s == Status::Error)
            return false;
        if (framesDecoded_ >= target) {
            // Decoded frame target - 1: the caller's decode gives the target. A later frame
            // (frames missing before the target) is handed over as the first one.
            pending_ = framesDecoded_ > target;
            pendingFrames_ = framesDecoded_;
            framesDecoded_ = target;
            if (!pending_)
                pcm_ = {};
            return true;
        }
    }
}

Mp3Decoder::Status Mp3Decoder::decodeFrame()
{
    if (pending_) {
        pending_ = false;
        framesDecoded_ = pendingFrames_;
        return Status::Frame;
    }
    pcm_ = {};
    if (atEnd_)
        return Status::End;
    mpg123_handle *mh = mh_.get();
    for (;;) {
        off_t num = 0;
        unsigned char *audio = nullptr;
        std::size_t bytes = 0;
        const int r = mpg123_decode_frame(mh, &num, &audio, &bytes);
        if (r == MPG123_OK) {
            framesDecoded_ = static_cast<std::int64_t>(num) + 1;
            frameOffset_ = static_cast<std::int64_t>(mpg123_framepos(mh));
            if (audio && bytes)
                pcm_ = { audio, bytes - bytes % format_.sampleBytes() };
            return Status::Frame;
        }
        if (r == MPG123_NEW_FORMAT) {
            // With the format pinned this only confirms it; should libmpg123 ever be unable
            // to convert, the track ends rather than playing at the wrong speed.
            long rate = 0;
            int channels = 0;
            int encoding = 0;
            mpg123_getformat(mh, &rate, &channels, &encoding);
            if (Format { rate, channels } != format_ || encoding != MPG123_ENC_SIGNED_16)
                return Status::Error;
            continue;
        }
        if (r == MPG123_DONE) {
            atEnd_ = true;
            return Status::End;
        }
        return Status::Error;
    }
}

} // namespace tarvelo::services
