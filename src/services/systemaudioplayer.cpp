#include "services/systemaudioplayer.h"

#include "services/feedbackrelay.h"
#include "services/filename.h"
#include "services/mp3decoder.h"
#include "services/mp3layout.h"
#include "services/playerpolicy.h"
#include "services/pulse.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tarvelo::services {

namespace {

class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd)
        : fd_(fd)
    {}
    UniqueFd(UniqueFd &&o) noexcept
        : fd_(std::exchange(o.fd_, -1))
    {}
    UniqueFd &operator=(UniqueFd &&o) noexcept
    {
        std::swap(fd_, o.fd_);
        return *this;
    }
    ~UniqueFd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Opens a track for reading. Only a regular file counts as opened: a directory, a device
// or a FIFO named like a track is a file that fails to open. O_NONBLOCK keeps the open of a
// FIFO from blocking the GUI thread until a writer appears; it is cleared again after.
UniqueFd openTrackFile(const QString &path)
{
    const QByteArray name = fileNameBytes(path);
    UniqueFd fd(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd)
        return {};
    struct stat st
    {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) < 0)
        return {};
    return fd;
}

// Decoded audio goes to the stream in batches of up to this many MPEG frames, so that a
// refill of the server's buffer is a few large writes rather than one per frame, and the
// first write of a track comes after a fraction of a millisecond of decoding.
constexpr std::size_t kBatchFrames = 16;

} // namespace

// One track's stretch of the stream: where its samples begin and how they map to its frames
// and to the progress values.
struct Segment
{
    QString path;
    std::uint64_t streamStart = 0; // stream byte offset of the segment's first sample
    std::int64_t startFrame = 0;   // the frame its first sample belongs to
    std::int64_t samplesPerFrame = 1152;
    ProgressTracker progress { 0, 0 };
    int lastSent = -1;
    std::int64_t endFrame = -1; // frames decoded by its end, once decoded to it
    // A segment of another sample format begins in a stream of its own, at this moment.
    bool ownStream = false;
    std::chrono::steady_clock::time_point startsAt;
};

// How long a stop, a switch or a pause waits for the server to act on it. A server that
// answers does so within milliseconds; one that hangs (a stalled device, a stopped daemon)
// holds up the caller no longer than this, and does what it was asked once it answers again.
constexpr std::chrono::milliseconds kStopWait { 200 };

// The time left until `deadline`, never less than 0.
std::chrono::milliseconds leftUntil(std::chrono::steady_clock::time_point deadline)
{
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now()));
}

// How long the decoder waits, at the end of a track, for the GUI thread to name the next one.
// The stream still holds seconds of sound by then; an answer that comes later than this (a
// GUI thread held up by a modal fade) gets the track change with a short gap instead.
constexpr std::chrono::milliseconds kNextAnswerWait { 1000 };

// A file opened and decoded up to its first frame, ready to follow the current track.
struct OpenedTrack
{
    QString path;
    UniqueFd fd;
    std::unique_ptr<Mp3Decoder> decoder;
};

// One player: a file, its decoder thread and its stream. When the track ends by itself and
// the GUI thread names a next track of the same sample format, the player goes on to it in
// the same stream, so that its first sample follows the last one of the track before.
class Track
{
public:
    // Made on the GUI thread, like its relay, which turns the state to 0 when it delivers the
    // end of the track: until the target has been told, the track counts as playing.
    // `previous`, a player just retired on the same connection, hands over its corked stream.
    Track(pulse::Connection &pa, const QString &path, UniqueFd fd, int start, QObject *target,
          std::function<QString()> nextSource, std::function<void()> firstWriteHook,
          Track *previous)
        : pa_(pa)
        , path_(path)
        , fd_(std::move(fd))
        , start_(clampStart(start))
        , relay_(new FeedbackRelay(
              target, [this] { state_ = 0; }, [this] { answerNext(); }))
        , nextSource_(std::move(nextSource))
        , firstWriteHook_(std::move(firstWriteHook))
    {
        if (previous) {
            pulse::Connection::Lock lock(pa_);
            held_ = std::move(previous->held_);
        }
        thread_ = std::thread([this] { run(); });
    }

    ~Track()
    {
        discard();
        pulse::Connection::Lock lock(pa_);
        held_.reset();
    }

    Track(const Track &) = delete;
    Track &operator=(const Track &) = delete;

    int state() const { return state_.load(); }

    // Stops the decoder thread and waits for it. The thread disconnects the stream on its
    // way out, which ends the sound at once; then the relay goes, and with it every value
    // still queued for the target.
    void discard()
    {
        {
            pulse::Connection::Lock lock(pa_);
            stopping_ = true;
            pa_.signal();
        }
        if (thread_.joinable())
            thread_.join();
        if (relay_) {
            relay_->discard();
            relay_ = nullptr;
        }
    }

    // GUI thread, when another track takes this one's place: stops the player as discard()
    // does, but the stream, corked and silent at once, stays on the server until the next
    // player's stream is there (Track's `previous`). A sink left without any stream for a
    // moment falls back to its idle latency and may render that much silence ahead, which
    // the next track's start cannot always take back: a null sink renders 2 s at once and
    // rewinds only as far as the new stream's latency, so the next track was heard up to
    // seconds late.
    void retire()
    {
        {
            pulse::Connection::Lock lock(pa_);
            retiring_ = true;
        }
        discard();
    }

    void setPaused(int flag)
    {
        pulse::Connection::Lock lock(pa_);
        int expected = flag == 1 ? 1 : flag == 0 ? -1 : 2;
        if (!state_.compare_exchange_strong(expected, flag == 1 ? -1 : 1))
            return;
        paused_ = flag == 1;
        // A next track in a stream of its own waits as long as this one's sound does.
        if (next_ && next_->ownStream) {
            const auto now = std::chrono::steady_clock::now();
            if (paused_)
                startsIn_ = next_->startsAt - now;
            else
                next_->startsAt = now + startsIn_;
        }
        // The decoder's wake-ups for progress stop and start with the sound.
        woken_ = true;
        pa_.signal();
        if (!stream_)
            return; // the stream will be created corked (or not) to match
        // A stream still being created cannot be corked yet; it is ready within a round trip.
        const auto until = std::chrono::steady_clock::now() + kStopWait;
        pa_.waitUntil([&] { return pa_stream_get_state(stream_.get()) != PA_STREAM_CREATING; },
                      leftUntil(until));
        if (pa_stream_get_state(stream_.get()) == PA_STREAM_READY &&
            pa_.waitFor(pa_stream_cork(stream_.get(), paused_ ? 1 : 0, nullptr, nullptr),
                        leftUntil(until)) &&
            paused_)
            waitUntilShown(pa_stream_get_index(stream_.get()), Shown::Corked, until);
    }

    // GUI thread. Whether a PlayFile of `path` from `start` is the track this player has just
    // gone on to by itself: it then keeps playing, and its progress goes to the target from
    // here on, beginning with where it is now. Values still queued before this are dropped,
    // as a new player would drop them.
    bool adopt(const QString &path, int start)
    {
        pulse::Connection::Lock lock(pa_);
        if (!awaitingAdoption_ || start != 0 || path != heard_.path || stopping_ || ended_)
            return false;
        awaitingAdoption_ = false;
        reporting_ = true;
        relay_->dropQueued();
        woken_ = true;
        pa_.signal();
        return true;
    }

private:
    void run()
    {
        auto decoder = std::make_unique<Mp3Decoder>(fd_.get());
        if (decoder->open(&stopping_)) {
            // The stream is connected before the seek so that the server sets it up while a
            // long file's frames are counted.
            // A connection still being made is waited for here, never by the GUI thread: a
            // server that has just started, or stands still, answers when it does. One that
            // fails ends the track as a stream that breaks does.
            if (start_ < 100) {
                pulse::Connection::Lock lock(pa_);
                if (pa_.waitReady([&] { return stopping_.load(); }))
                    stream_ = connectStream(*decoder, sampleFormat_, paused_);
            }
            if (decoder->seek(start_, &stopping_)) {
                {
                    pulse::Connection::Lock lock(pa_);
                    heard_ = segmentFor(path_, *decoder, start_);
                    reporting_ = true;
                }
                playOn(std::move(decoder));
            }
        }
        {
            pulse::Connection::Lock lock(pa_);
            // A track that follows without sound of its own is over as soon as it begins:
            // its start is told before its end.
            if (next_ && !stopping_ && !next_->ownStream)
                crossIntoNext();
            const auto until = std::chrono::steady_clock::now() + kStopWait;
            closeStream(waiting_, until);
            if (retiring_)
                keepCorked(until);
            closeStream(stream_, until);
            if (!retiring_)
                closeStream(held_, until);
            // A track the GUI thread is told of only now (it was held up past the track's
            // end) can no longer be taken over: its end is on its way.
            ended_ = true;
        }
        if (!stopping_)
            relay_->send(100);
    }

    Segment segmentFor(const QString &path, const Mp3Decoder &decoder, int start) const
    {
        Segment s;
        s.path = path;
        s.streamStart = written_;
        s.startFrame = startFrame(decoder.totalFrames(), start);
        s.samplesPerFrame = decoder.layout() ? decoder.layout()->first.samples : 1152;
        s.progress = ProgressTracker(decoder.totalFrames(), start);
        return s;
    }

    // Plays the track `decoder` is positioned in, then each track that follows it without a
    // gap, then waits until the last sample has been played out.
    void playOn(std::unique_ptr<Mp3Decoder> decoder)
    {
        OpenedTrack following;
        std::vector<unsigned char> carried; // decoded, not yet written
        for (;;) {
            if (!decodeToEnd(*decoder, std::move(carried)))
                return;
            {
                pulse::Connection::Lock lock(pa_);
                (next_ ? *next_ : heard_).endFrame = decoder->framesDecoded();
            }
            following = openNext();
            if (!following.decoder)
                break;
            carried = {};
            const bool fits = following.decoder->format() == decoder->format();
            if (!fits && !startOwnStream(following, carried))
                break;
            decoder = std::move(following.decoder);
            fd_ = std::move(following.fd);
        }
        drain();
    }

    // With the lock held. A stream for the decoder's format, in `sampleFormat`, started corked when
    // `corked`; null when the server would not make it.
    pulse::Stream connectStream(const Mp3Decoder &decoder, pa_sample_spec &sampleFormat,
                                bool corked)
    {
        const Mp3Decoder::Format f = decoder.format();
        sampleFormat = { PA_SAMPLE_S16NE, static_cast<std::uint32_t>(f.rate),
                         static_cast<std::uint8_t>(f.channels) };
        if (!pa_sample_spec_valid(&sampleFormat))
            return {};
        pulse::Stream stream(pa_stream_new(pa_.context(), "Tarvelo", &sampleFormat, nullptr));
        if (!stream)
            return {};
        pa_stream_set_state_callback(
            stream.get(), [](pa_stream *, void *c) { pulse::Connection::signalCallback(c); }, &pa_);
        // The decoder waits for room for a whole frame at least: a request for less wakes
        // nobody.
        wakeBytes_ = decoder.frameBytes();
        pa_stream_set_write_callback(
            stream.get(),
            [](pa_stream *, std::size_t nbytes, void *self) {
                auto *t = static_cast<Track *>(self);
                if (nbytes >= t->wakeBytes_)
                    t->pa_.signal();
            },
            this);

        // The output buffer is 512 KiB of whole frames, about 3 s, and it counts what the
        // sink has read ahead (PA_STREAM_ADJUST_LATENCY): the decoder runs ahead of the
        // sound by that much and no more.
        //
        // Playback starts only once the buffer is nearly full (prebuf left to the server,
        // which takes the target length less one request). A sink may render up to 2 s
        // ahead (null sinks, timer-scheduled ALSA sinks): a stream started on a fraction of
        // a second underruns at once, and while it keeps underrunning the server asks for a
        // whole buffer after every write, so the decoder would race through the file and
        // the drain of the swallowed track would end it seconds early. After an underrun
        // the stream waits for a full buffer again. A track shorter than that starts when
        // it is drained.
        //
        // maxlength stays above the target: a cork rewinds what the sink had read ahead
        // back into the stream's queue, which then holds more than the target for a while;
        // at maxlength the server would drop it, and the resume would skip.
        const std::size_t frameBytes = decoder.frameBytes();
        const auto buffer = static_cast<std::uint32_t>(outputBufferBytes(frameBytes));
        pa_buffer_attr attr {};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = buffer;
        attr.prebuf = static_cast<std::uint32_t>(-1);
        // The server asks for more once 40 % of the buffer is free: the decoder wakes about
        // once a second, and the sink's own latency, which the server sets to half of what
        // the buffer leaves after two requests, is about 0.3 s. The start (the target less
        // one request) is always reached, since the decoder fills the buffer to within a
        // frame.
        attr.minreq = static_cast<std::uint32_t>(buffer / 5 * 2 / frameBytes * frameBytes);
        attr.fragsize = static_cast<std::uint32_t>(-1);
        // The stream's playback time, which the progress follows, comes from the server's
        // timing reports, interpolated between them.
        const auto flags = static_cast<pa_stream_flags_t>(
            PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
            (corked ? PA_STREAM_START_CORKED : PA_STREAM_NOFLAGS));
        if (pa_stream_connect_playback(stream.get(), nullptr, &attr, flags, nullptr, nullptr) < 0)
            return {};
        return stream;
    }

    // With the lock held. Ends the stream and waits until the server has removed it, so that
    // what the caller does next reaches the server after the sound has ended: a volume that
    // comes back after a fade to silence never lets the rest of the track be heard. Other
    // connections (the mixer's) are not ordered with this one, so returning before the
    // server's answer would not be enough. A stream still being created cannot be
    // disconnected yet: it is ready within a round trip.
    //
    // A server that does not answer by `until` is not waited for further: the stream goes
    // as soon as it answers again (pulse::StreamRelease).
    void closeStream(pulse::Stream &stream, std::chrono::steady_clock::time_point until)
    {
        if (!stream)
            return;
        pa_stream *s = stream.get();
        pa_.waitUntil([&] { return pa_stream_get_state(s) != PA_STREAM_CREATING; },
                      leftUntil(until));
        if (pa_stream_get_state(s) == PA_STREAM_READY) {
            const std::uint32_t index = pa_stream_get_index(s);
            if (pa_stream_disconnect(s) == 0 &&
                pa_.waitUntil([&] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(s)); },
                              leftUntil(until)))
                waitUntilShown(index, Shown::Gone, until);
        }
        stream.reset();
    }

    enum class Shown { Corked, Gone };

    // With the lock held: waits until the server shows the sink input `index` corked, or
    // shows it no more, or until `until`. PulseAudio has made such a change by the time it
    // answers the request for it; PipeWire's pulse server answers first and stops the
    // stream, and shows it stopped, a moment later. Only what the server shows orders the
    // change with what comes next on another connection (the mixer's volume).
    void waitUntilShown(std::uint32_t index, Shown wanted,
                        std::chrono::steady_clock::time_point until)
    {
        struct Seen
        {
            bool listed = false;
            bool corked = false;
        };
        for (;;) {
            const std::uint64_t changes = pa_.sinkInputChanges();
            Seen seen;
            pulse::Operation op = pa_.watch(pa_context_get_sink_input_info(
                pa_.context(), index,
                [](pa_context *, const pa_sink_input_info *info, int eol, void *out) {
                    if (eol == 0 && info) {
                        static_cast<Seen *>(out)->listed = true;
                        static_cast<Seen *>(out)->corked = info->corked != 0;
                    }
                },
                &seen));
            if (!op)
                return;
            if (!pa_.waitUntil(
                    [&] { return pa_operation_get_state(op.get()) != PA_OPERATION_RUNNING; },
                    leftUntil(until))) {
                pa_operation_cancel(op.get()); // its answer must not reach `seen` later
                return;
            }
            if (!seen.listed || (wanted == Shown::Corked && seen.corked))
                return;
            if (!pa_.waitUntil([&] { return pa_.sinkInputChanges() != changes; }, leftUntil(until)))
                return;
        }
    }

    // With the lock held, as a retired player ends: corks its stream and keeps it in held_
    // for the next player, in place of a stream held from before. A stream not ready (never
    // made, or still being created) is not kept: the one held from before stays instead.
    void keepCorked(std::chrono::steady_clock::time_point until)
    {
        if (!stream_ || pa_stream_get_state(stream_.get()) != PA_STREAM_READY)
            return;
        pa_stream_set_write_callback(stream_.get(), nullptr, nullptr);
        if (pa_.waitFor(pa_stream_cork(stream_.get(), 1, nullptr, nullptr), leftUntil(until)))
            waitUntilShown(pa_stream_get_index(stream_.get()), Shown::Corked, until);
        held_ = std::move(stream_);
    }

    // With the lock held: the stream has failed, or the server has gone.
    bool streamBroken() const
    {
        return !stream_ || !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_.get()));
    }

    // With the lock held: the stream byte now being heard, from the server's playback time.
    // 0 until the server has reported any.
    std::uint64_t heardBytes() const
    {
        pa_usec_t t = 0;
        if (!stream_ || pa_stream_get_state(stream_.get()) != PA_STREAM_READY ||
            pa_stream_get_time(stream_.get(), &t) < 0)
            return 0;
        // A track that began in a stream of its own, filled while corked, may report right
        // after its uncork a time that ran on from timing taken while it was corked
        // (PipeWire's pulse server gave seconds at once). No more than the time since it
        // began can have been heard.
        if (heard_.ownStream) {
            const auto since = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::steady_clock::now() - crossedAt_);
            t = std::min<pa_usec_t>(
                t, static_cast<pa_usec_t>(std::max<std::int64_t>(0, since.count())));
        }
        return pa_usec_to_bytes(t, &sampleFormat_);
    }

    // With the lock held. The segment that follows has begun to be heard: the target learns
    // of the end of the one before, and gets the new one's progress once it has taken it on.
    void crossIntoNext()
    {
        reportPlayedOut();
        heard_ = std::move(*next_);
        next_.reset();
        if (heard_.ownStream) {
            // The next track's stream, filled and corked, starts as the last sample of this
            // one is heard; this one has nothing left to play and goes.
            if (!paused_)
                pulse::Operation(pa_stream_cork(waiting_.get(), 0, nullptr, nullptr));
            closeStream(stream_, std::chrono::steady_clock::now() + kStopWait);
            stream_ = std::move(waiting_);
            sampleFormat_ = waitingFormat_;
            written_ = waitingWritten_;
            heard_.streamStart = 0;
        }
        reporting_ = false;
        awaitingAdoption_ = true;
        crossedAt_ = std::chrono::steady_clock::now();
        relay_->sendEndGoingOn();
    }

    // With the lock held. Tells the target what the stream byte `heard` being heard means:
    // the end of a track that another follows, and the progress of the track heard.
    void reportHeard(std::uint64_t heard)
    {
        if (next_ &&
            (next_->ownStream ? !paused_ && std::chrono::steady_clock::now() >= next_->startsAt
                              : heard >= next_->streamStart))
            crossIntoNext();
        if (!pa_sample_spec_valid(&sampleFormat_))
            return;
        const std::uint64_t into = heard > heard_.streamStart ? heard - heard_.streamStart : 0;
        const auto played = static_cast<std::int64_t>(into / pa_frame_size(&sampleFormat_)) /
                            heard_.samplesPerFrame;
        // The frame being heard counts as reached, as a decoded frame did.
        reportFrame(heard_.startFrame + 1 + played);
    }

    // With the lock held: the heard track has reached `frame`.
    void reportFrame(std::int64_t frame)
    {
        if (!reporting_)
            return;
        const auto value = heard_.progress.frameDecoded(frame);
        if (!value)
            return;
        // A position that moved on by more than a percent between two looks (a timing report
        // that corrected it, a busy machine) still gives every value once.
        for (int v = heard_.lastSent + 1; heard_.lastSent >= 0 && v < *value; ++v)
            relay_->send(v);
        relay_->send(*value);
        heard_.lastSent = *value;
    }

    // With the lock held: the heard track has been played out. Its frames count as decoded
    // ones do: gapless decoding leaves out the encoder's delay and padding, so its samples
    // alone would end short of the last percent (and a file cut short ends where it ends).
    void reportPlayedOut()
    {
        if (heard_.endFrame >= 0)
            reportFrame(heard_.endFrame);
    }

    // With the lock held. Reports the position being heard now. Returns how long until it
    // may call for something again; nullopt while nothing moves (paused, or no stream).
    std::optional<std::chrono::milliseconds> followHeard()
    {
        if (!stream_ || !pa_sample_spec_valid(&sampleFormat_))
            return std::nullopt;
        const std::uint64_t heard = heardBytes();
        reportHeard(heard);
        if (paused_)
            return std::nullopt;

        // The next moment that matters: the next percent, or the start of the next track.
        const auto msUntil = [&](std::uint64_t bytes) {
            return static_cast<std::int64_t>(pa_bytes_to_usec(bytes, &sampleFormat_) / 1000);
        };
        std::optional<std::int64_t> due;
        if (reporting_) {
            if (const auto frame = heard_.progress.nextValueFrame()) {
                const auto frames = static_cast<std::uint64_t>(
                    std::max<std::int64_t>(0, *frame - heard_.startFrame - 1));
                const std::uint64_t at =
                    heard_.streamStart + frames *
                                             static_cast<std::uint64_t>(heard_.samplesPerFrame) *
                                             pa_frame_size(&sampleFormat_);
                // A few milliseconds late at most, and never busier than a hundred wake-ups a
                // second: progress is a slider's position.
                due = std::max<std::int64_t>(10, msUntil(at > heard ? at - heard : 0) + 2);
            }
        }
        // The start of the next track is met to the millisecond: a next track in a stream of
        // its own starts then.
        if (next_ && next_->ownStream) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                next_->startsAt - std::chrono::steady_clock::now());
            due = std::min(due.value_or(INT64_MAX), std::max<std::int64_t>(1, left.count() + 1));
        } else if (next_) {
            due =
                std::min(due.value_or(INT64_MAX),
                         next_->streamStart > heard ? msUntil(next_->streamStart - heard) + 1 : 1);
        }
        if (!due)
            return std::nullopt;
        // At least once a second, which bounds the error of a position that the server's
        // timing reports corrected meanwhile.
        return std::chrono::milliseconds(std::min<std::int64_t>(*due, 1000));
    }

    // With the lock held. Waits until `ready` holds, keeping the target told of what is
    // heard meanwhile. False when the player stops or the stream breaks instead, or, with a
    // `limit`, when that passes first.
    bool waitPlaying(const std::function<bool()> &ready,
                     std::optional<std::chrono::milliseconds> limit = std::nullopt)
    {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point until = limit ? Clock::now() + *limit : Clock::time_point::max();
        for (;;) {
            auto wait = followHeard();
            if (stopping_ || streamBroken())
                return false;
            if (ready())
                return true;
            if (limit) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
                if (left.count() <= 0)
                    return false;
                wait = std::min(wait.value_or(left), left);
            }
            woken_ = false;
            pa_.waitUntil([&] { return stopping_ || woken_ || streamBroken() || ready(); }, wait);
        }
    }

    // Waits until the stream takes at least `need` bytes. 0 when the player stops or the
    // stream breaks instead.
    std::size_t waitForRoom(std::size_t need)
    {
        std::size_t room = 0;
        pulse::Connection::Lock lock(pa_);
        const bool ok = waitPlaying([&] {
            if (pa_stream_get_state(stream_.get()) != PA_STREAM_READY)
                return false;
            room = pa_stream_writable_size(stream_.get());
            return room != static_cast<std::size_t>(-1) && room >= need;
        });
        if (!ok || room == static_cast<std::size_t>(-1))
            return 0;
        // This stream is on the sink now: the one held from the track before can go.
        held_.reset();
        return room;
    }

    // Writes from the front of `pending` what the stream takes now; false when it broke.
    bool write(std::vector<unsigned char> &pending, std::size_t sampleBytes)
    {
        pulse::Connection::Lock lock(pa_);
        if (stopping_ || streamBroken())
            return false;
        std::size_t n = pa_stream_writable_size(stream_.get());
        if (n == static_cast<std::size_t>(-1))
            return false;
        n = std::min(n, pending.size());
        n -= n % sampleBytes;
        if (n == 0)
            return true;
        if (pa_stream_write(stream_.get(), pending.data(), n, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return false;
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
        written_ += n;
        if (!wroteOnce_) {
            wroteOnce_ = true;
            if (firstWriteHook_)
                firstWriteHook_();
        }
        return true;
    }

    // Decodes the track to its end into the stream, never more than the stream has room for
    // ahead of what it plays. False when the player stops or the stream breaks first.
    bool decodeToEnd(Mp3Decoder &decoder, std::vector<unsigned char> pending)
    {
        const std::size_t frameBytes = decoder.frameBytes();
        const std::size_t sampleBytes = decoder.format().sampleBytes();
        const std::size_t batch = frameBytes * kBatchFrames;
        pending.reserve(pending.size() + batch + frameBytes);
        bool decoding = true;

        while (decoding || !pending.empty()) {
            const std::size_t room = waitForRoom(pending.empty() ? frameBytes : sampleBytes);
            if (room == 0)
                return false;
            while (decoding && !stopping_ && pending.size() + frameBytes <= std::min(room, batch)) {
                if (decoder.decodeFrame() != Mp3Decoder::Status::Frame) {
                    decoding = false; // the end, or an error that ends the track
                    break;
                }
                const auto pcm = decoder.pcm();
                pending.insert(pending.end(), pcm.begin(), pcm.end());
            }
            if (stopping_ || !write(pending, sampleBytes))
                return false;
        }
        return true;
    }

    // GUI thread, in order with the feedback values: names the track that follows.
    void answerNext()
    {
        QString path = nextSource_ ? nextSource_() : QString();
        pulse::Connection::Lock lock(pa_);
        nextAnswer_ = std::move(path);
        woken_ = true;
        pa_.signal();
    }

    // At the end of a track that has sound in the stream: asks the GUI thread which track
    // follows and opens it. Empty when none follows or it does not open or decode. One of the
    // stream's sample format is set to follow in it at once.
    OpenedTrack openNext()
    {
        QString path;
        {
            pulse::Connection::Lock lock(pa_);
            if (!wroteOnce_ || !nextSource_ || stopping_)
                return {};
            // The track that follows this one is asked for once the GUI thread has taken this
            // one on: until then its commands still count the one before as the current one.
            // A track it does not take on within a while of its start (it started another, or
            // nothing) is not gone on from. A pause holds the start back, and so the wait.
            const auto takenOn = [&] { return !next_ && !awaitingAdoption_; };
            while (!waitPlaying(takenOn, kNextAnswerWait)) {
                if (stopping_ || streamBroken() ||
                    (!next_ && std::chrono::steady_clock::now() - crossedAt_ >= kNextAnswerWait))
                    return {};
            }
            nextAnswer_.reset();
            relay_->askNext();
            if (!waitPlaying([&] { return nextAnswer_.has_value(); }, kNextAnswerWait))
                return {};
            path = *nextAnswer_;
        }
        if (path.isEmpty())
            return {};
        OpenedTrack t;
        t.fd = openTrackFile(path);
        if (!t.fd)
            return {};
        t.decoder = std::make_unique<Mp3Decoder>(t.fd.get());
        if (!t.decoder->open(&stopping_) || !t.decoder->seek(0, &stopping_))
            return {};
        t.path = path;
        const Mp3Decoder::Format f = t.decoder->format();
        pulse::Connection::Lock lock(pa_);
        if (f.rate == static_cast<long>(sampleFormat_.rate) && f.channels == sampleFormat_.channels)
            next_ = segmentFor(path, *t.decoder, 0);
        return t;
    }

    // A next track of another sample format: its own stream is made corked and filled now,
    // while this track plays out, and set to start as this track's last sample is heard, so
    // that the change leaves no more than a round trip to the server. Those of its samples
    // that did not fit stay in `carried`. False when the stream could not be made.
    bool startOwnStream(OpenedTrack &t, std::vector<unsigned char> &carried)
    {
        Mp3Decoder &decoder = *t.decoder;
        std::size_t room = 0;
        {
            pulse::Connection::Lock lock(pa_);
            waiting_ = connectStream(decoder, waitingFormat_, true);
            if (!waiting_)
                return false;
            pa_stream *s = waiting_.get();
            waitPlaying([&] { return pa_stream_get_state(s) != PA_STREAM_CREATING; },
                        pulse::kReplyTimeout);
            if (pa_stream_get_state(s) != PA_STREAM_READY) {
                closeStream(waiting_, std::chrono::steady_clock::now() + pulse::kReplyTimeout);
                return false;
            }
            room = pa_stream_writable_size(s);
        }
        const std::size_t frameBytes = decoder.frameBytes();
        while (!stopping_ && carried.size() + frameBytes <= room &&
               decoder.decodeFrame() == Mp3Decoder::Status::Frame) {
            const auto pcm = decoder.pcm();
            carried.insert(carried.end(), pcm.begin(), pcm.end());
        }
        pulse::Connection::Lock lock(pa_);
        std::size_t n = std::min(room, carried.size());
        n -= n % decoder.format().sampleBytes();
        if (stopping_ ||
            pa_stream_write(waiting_.get(), carried.data(), n, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            closeStream(waiting_, std::chrono::steady_clock::now() + pulse::kReplyTimeout);
            return false;
        }
        carried.erase(carried.begin(), carried.begin() + static_cast<std::ptrdiff_t>(n));
        waitingWritten_ = n;
        // This track's stream has all its samples and still plays: its latency is how long
        // until the last of them is heard. (Once it has run dry, its playback time stands
        // still short of its end, so the time cannot tell the moment.)
        pa_usec_t left = 0;
        int negative = 0;
        if (pa_stream_get_latency(stream_.get(), &left, &negative) < 0 || negative)
            left = 0;
        // Draining lifts the prebuffering: resumed after a pause with less than that left,
        // this stream would otherwise wait for samples that never come, and be cut off.
        pulse::Operation(pa_stream_drain(stream_.get(), nullptr, nullptr));
        next_ = segmentFor(t.path, decoder, 0);
        next_->ownStream = true;
        next_->startsAt = std::chrono::steady_clock::now() + std::chrono::microseconds(left);
        // Paused now, the time left counts from the resume.
        if (paused_)
            startsIn_ = std::chrono::microseconds(left);
        return true;
    }

    // Waits until the last sample has been played out.
    void drain()
    {
        pulse::Connection::Lock lock(pa_);
        if (stopping_ || streamBroken() || !wroteOnce_)
            return;
        // A next track in a stream of its own starts first: it is that stream that drains.
        if (next_ && next_->ownStream && !waitPlaying([&] { return !next_; }))
            return;
        pulse::Operation drain = pa_.watch(pa_stream_drain(stream_.get(), nullptr, nullptr));
        if (!drain)
            return;
        // No deadline: a paused stream drains only once it is resumed.
        waitPlaying([&] { return pa_operation_get_state(drain.get()) != PA_OPERATION_RUNNING; });
        if (pa_operation_get_state(drain.get()) == PA_OPERATION_RUNNING) {
            pa_operation_cancel(drain.get());
            return;
        }
        // Played out: the last samples are on their way to the speakers, and the values the
        // position has not reached yet come before the end.
        reportHeard(written_);
        reportPlayedOut();
    }

    pulse::Connection &pa_;
    const QString path_;
    UniqueFd fd_;
    const int start_;
    FeedbackRelay *relay_;
    const std::function<QString()> nextSource_; // GUI thread only
    const std::function<void()> firstWriteHook_;

    std::atomic<int> state_ { 1 };
    std::atomic<bool> stopping_ { false }; // written with the lock held, so that waits see it
    // Guarded by the mainloop lock.
    pulse::Stream stream_;
    pa_sample_spec sampleFormat_ {};
    // A retired player's stream, corked: from the player before until this one's stream is
    // on the sink; this one's own once it is retired itself.
    pulse::Stream held_;
    bool retiring_ = false;
    // The next track's stream while it waits, corked, for this one's last sample.
    pulse::Stream waiting_;
    pa_sample_spec waitingFormat_ {};
    std::uint64_t waitingWritten_ = 0;
    std::chrono::steady_clock::duration startsIn_ {}; // while paused: when it is to start
    bool paused_ = false;
    bool wroteOnce_ = false;
    bool woken_ = false;
    std::size_t wakeBytes_ = 0;
    std::uint64_t written_ = 0;     // bytes written to the stream
    Segment heard_;                 // the track being heard
    std::optional<Segment> next_;   // the track decoded after it, not heard yet
    bool reporting_ = false;        // whether the heard track's progress goes to the target
    bool awaitingAdoption_ = false; // gone on to heard_ by itself; no PlayFile has taken it
    bool ended_ = false;            // the decoder thread is done
    std::chrono::steady_clock::time_point crossedAt_; // when heard_ began to be heard
    std::optional<QString> nextAnswer_;

    std::thread thread_; // last: started once everything above is in place
};

SystemAudioPlayer::SystemAudioPlayer() = default;

SystemAudioPlayer::~SystemAudioPlayer()
{
    StopPlayback();
}

pulse::Connection *SystemAudioPlayer::connection()
{
    // A server that went away (or was restarted) leaves a failed context behind; the next
    // track connects afresh. The new connection is made without waiting for the server to
    // answer: each track waits for it on its own thread.
    if (connection_ && connection_->failed())
        connection_.reset();
    if (!connection_)
        connection_ = pulse::Connection::start("Tarvelo");
    return connection_.get();
}

void SystemAudioPlayer::PlayFile(const QString &path, int start, QObject *target)
{
    // The track the player has just gone on to by itself, started again from 0 by the
    // command that follows its predecessor's end: it already plays.
    if (current_ && current_->adopt(path, start))
        return;
    UniqueFd fd = path.isEmpty() ? UniqueFd() : openTrackFile(path);
    // The player being replaced keeps its stream, corked, for the next one (Track::retire);
    // only on a connection that has not failed, since a failed one is replaced below.
    if (!fd || (connection_ && connection_->failed()))
        StopPlayback();
    if (!fd)
        return;
    pulse::Connection *pa = current_ ? connection_.get() : connection();
    if (!pa)
        return; // no sound server: as for a file that fails to open
    if (current_)
        current_->retire();
    auto track = std::make_unique<Track>(*pa, path, std::move(fd), start, target, nextSource_,
                                         firstWriteHook_, current_.get());
    current_ = std::move(track);
}

void SystemAudioPlayer::SetPauseState(int flag)
{
    if (current_)
        current_->setPaused(flag);
}

void SystemAudioPlayer::StopPlayback()
{
    current_.reset();
}

int SystemAudioPlayer::GetPlayState()
{
    return current_ ? current_->state() : 0;
}

} // namespace tarvelo::services
