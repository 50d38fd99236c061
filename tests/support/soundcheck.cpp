/*
 * Provides the outside view the services' system tests rely on: a feedback target that logs
 * values, event-loop spinning, analysis of raw recordings, a recorder built from pacat and parec
 * on the test sink, a watch on the sound server's change notifications, and sox/lame tone makers.
 * Recording::stop ends parec and hands the captured bytes to analyzeSound, which measures the left
 * channel in 10 ms windows and per sample, setting its hushes against those of the right-channel
 * witness. SinkWatch::Impl is filled by callbacks on its connection's mainloop thread, and the
 * public methods read it while holding that connection's lock. streamsAtMark cuts the recorded
 * event sequence at the arrival of a second connection that the test opens itself.
 */
#include "soundcheck.h"

#include "services/feedback.h"
#include "services/pulse.h"
#include "systemdesktop.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <set>
#include <utility>

namespace tarvelo::testing {

int FeedbackRecorder::count(int value) const
{
    // Linear scan over every value received so far; has() builds on this.
    return static_cast<int>(std::count(values.begin(), values.end(), value));
}

bool FeedbackRecorder::event(QEvent *e)
{
    // Only feedback events are taken; every other event keeps QObject's handling.
    if (e->type() != services::FeedbackEvent::kType)
        return QObject::event(e);
    const int v = static_cast<services::FeedbackEvent *>(e)->value();
    values.push_back(v);
    // The three vectors grow together, so index i of each describes the same value; the state is 0
    // when no player was given.
    times.push_back(clock_.elapsed());
    states.push_back(player_ ? player_->GetPlayState() : 0);
    // Runs after the value is stored, so the callback already sees it in `values`.
    if (onValue)
        onValue(v);
    return true;
}

// `done` is checked before any processing, so a condition that already holds returns true without
// spinning. Each round processes events for up to 10 ms and then sleeps 2 ms, so the timeout is
// only noticed between rounds and can be overrun by about one round.
bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

void spinFor(int ms)
{
    // A condition that never holds makes the loop run until the timeout.
    spinUntil([] { return false; }, ms);
}

namespace {

// Below 1 % of full scale.
bool hushed(qint16 sample)
{
    // 1 % of 32768 is 327.68, so up to ±327 counts as hushed and 328 does not; widening to int
    // keeps abs(-32768) from overflowing.
    return std::abs(int(sample)) < 328;
}

// The runs of hushed samples of `channel` from `from` to `to`: start and length each.
std::vector<std::pair<std::size_t, std::size_t>> hushes(const std::vector<qint16> &channel,
                                                        std::size_t from, std::size_t to)
{
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    std::size_t start = from;
    // `i == to` acts as a sentinel that closes a run reaching the end, and channel[to] is never
    // read. With from 0, to 5 and hushed samples at 1, 2 and 4, the runs are (1,2) and (4,1).
    for (std::size_t i = from; i <= to; ++i) {
        if (i < to && hushed(channel[i]))
            continue;
        if (i > start)
            runs.emplace_back(start, i - start);
        start = i + 1;
    }
    return runs;
}

} // namespace

SoundReport analyzeSound(const QByteArray &raw, bool witnessed)
{
    constexpr int kRate = 44100;
    // 441 samples, 10 ms at 44.1 kHz.
    constexpr int kWindow = kRate / 100;
    // Each frame is 4 bytes: left sample then right sample, 16-bit each; a trailing partial frame
    // is dropped.
    const auto frames = static_cast<std::size_t>(raw.size() / 4);
    std::vector<qint16> left(frames);
    std::vector<qint16> right(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        std::memcpy(&left[i], raw.constData() + i * 4, 2);
        std::memcpy(&right[i], raw.constData() + i * 4 + 2, 2);
    }

    SoundReport r;
    r.witnessed = witnessed;
    r.seconds = static_cast<double>(frames) / kRate;
    long loud = 0;
    long crossings = 0;
    bool positive = false; // with hysteresis, so that noise near zero is no crossing
    long loudSamples = 0;
    double gapStart = -1;
    // Only whole windows are measured; a tail shorter than 441 frames adds to `seconds` but not to
    // the loudness figures.
    for (std::size_t w = 0; w + kWindow <= frames; w += kWindow) {
        double sum = 0;
        for (std::size_t i = w; i < w + kWindow; ++i)
            sum += double(left[i]) * double(left[i]);
        // RMS as a fraction of full scale; 0.01 is the -40 dBFS threshold.
        const double rms = std::sqrt(sum / kWindow) / 32768.0;
        const double at = static_cast<double>(w) / kRate;
        if (rms > 0.01) {
            ++loud;
            if (r.firstSound < 0)
                r.firstSound = at;
            // A gap runs from the start of the first quiet window after sound to the start of the
            // next loud one; a gap still open at the end of the recording is never counted.
            if (gapStart >= 0)
                r.longestGap = std::max(r.longestGap, at - gapStart);
            gapStart = -1;
            // The end of this window, so after the loop it marks the end of the last loud window.
            r.lastSound = at + 0.01;
            for (std::size_t i = w; i < w + kWindow; ++i) {
                // Only a rise above +1000 after a drop below -1000 counts, one per cycle. A 1 kHz
                // tone gives about 10 per window, and 10 × 44100 / 441 = 1000 Hz. `positive`
                // carries across windows and across quiet gaps.
                if (!positive && left[i] > 1000) {
                    positive = true;
                    ++crossings;
                } else if (positive && left[i] < -1000) {
                    positive = false;
                }
            }
            loudSamples += kWindow;
        } else if (r.firstSound >= 0 && gapStart < 0) {
            gapStart = at;
        }
    }
    // From the first to the last sample above the threshold: the edges of the loud windows
    // hold the silence before and after the sound.
    const auto first = std::find_if_not(left.cbegin(), left.cend(), hushed) - left.cbegin();
    // One past the last loud sample. In an all-hushed or empty recording first is the size and
    // last is 0, so the hush analysis below is skipped.
    const auto last = left.crend() - std::find_if_not(left.crbegin(), left.crend(), hushed);
    if (first < last) {
        const auto from = static_cast<std::size_t>(first);
        const auto to = static_cast<std::size_t>(last);
        // The witness's hushes are only looked for within the left channel's span [first, last).
        const auto witnessHushes = witnessed ? hushes(right, from, to)
                                             : std::vector<std::pair<std::size_t, std::size_t>>();
        for (const auto &[start, length] : witnessHushes)
            r.longestWitnessHush = std::max(r.longestWitnessHush, double(length) / kRate);
        for (const auto &[start, length] : hushes(left, from, to)) {
            const double at = static_cast<double>(start) / kRate;
            // Strictly greater, so among equally long hushes the earliest keeps hushAt.
            if (double(length) / kRate > r.longestHush) {
                r.longestHush = double(length) / kRate;
                r.hushAt = at;
            }
            // The sound's own part of the hush: the rest once the witness's hushes, which
            // silenced the whole sink, are taken out.
            std::size_t shared = 0;
            // The runs from hushes() never overlap, so the overlaps add up to at most `length` and
            // the subtraction below cannot wrap. Example: a left hush at sample 1000 of 300
            // samples and a witness hush at 1100 of 100 give shared 100 and 200 samples of its
            // own, about 4.5 ms.
            for (const auto &[wStart, wLength] : witnessHushes) {
                const std::size_t begin = std::max(start, wStart);
                const std::size_t end = std::min(start + length, wStart + wLength);
                shared += end > begin ? end - begin : 0;
            }
            if (double(length - shared) / kRate > r.longestOwnHush) {
                r.longestOwnHush = double(length - shared) / kRate;
                r.ownHushAt = at;
            }
        }
    }
    // Loud windows are counted wherever they fall, not only in one stretch.
    r.soundSeconds = loud * 0.01;
    // Guarded so a recording with no loud window reports 0 Hz instead of dividing by zero.
    r.frequency = loudSamples ? double(crossings) * kRate / double(loudSamples) : 0;
    return r;
}

std::ostream &operator<<(std::ostream &os, const SoundReport &r)
{
    os << "{recorded " << r.seconds << " s, sound " << r.soundSeconds << " s, hush "
       << r.longestHush << " s at " << r.hushAt << " s, ";
    // The own and witness hush figures are printed only for witnessed recordings.
    if (r.witnessed)
        os << "its own " << r.longestOwnHush << " s at " << r.ownHushAt << " s, the witness's "
           << r.longestWitnessHush << " s, ";
    return os << "from " << r.firstSound << " to " << r.lastSound << ", longest gap "
              << r.longestGap << " s, " << r.frequency << " Hz}";
}

namespace {

bool listed(const char *what, const QString &needle)
{
    // A plain substring search of the whole listing, so the needle matches anywhere in its text.
    return pactl({ QStringLiteral("list"), QString::fromLatin1(what) }).out.contains(needle);
}

void endProcess(QProcess &p)
{
    // A process that has already ended is left alone, which lets the destructor follow stop().
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    // Each of terminate and kill is given up to 3 s to end the process.
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(3000);
    }
}

} // namespace

// The steps run in order: a file name, the optional witness file, the keep-alive stream into
// tarvelo_test, and then parec on its monitor. Any early return leaves started_ false.
Recording::Recording(Witness witness)
    : keepAlive_(std::make_unique<QProcess>())
    , parec_(std::make_unique<QProcess>())
{
    // Numbers the file and the client names within this process, so several recordings in one test
    // do not collide.
    static int serial = 0;
    file_ = QDir::temp().filePath(QStringLiteral("tarvelo-rec-%1-%2.raw")
                                      .arg(QCoreApplication::applicationPid())
                                      .arg(++serial));
    QString keepAliveSource = QStringLiteral("/dev/zero");
    if (witness == Witness::RightChannelTone) {
        witnessFile_ = file_ + QStringLiteral(".witness");
        constexpr int kSeconds = 60;
        // 60 s of frames in which only the right sample is written: the left stays zero, and the
        // tone is 1 kHz at 8192, a quarter of full scale. Once pacat reaches the end of the file,
        // the witness stops.
        QByteArray tone(44100 * kSeconds * 4, '\0');
        for (int i = 0; i < 44100 * kSeconds; ++i) {
            const auto sample = static_cast<qint16>(
                std::lround(8192 * std::sin(2 * std::numbers::pi * 1000 * i / 44100.0)));
            std::memcpy(tone.data() + i * 4 + 2, &sample, 2);
        }
        QFile out(witnessFile_);
        // When the witness cannot be written, neither process is started.
        if (!out.open(QIODevice::WriteOnly) || out.write(tone) != tone.size())
            return;
        keepAliveSource = witnessFile_;
    }
    const QString keepAliveName = QStringLiteral("tarvelo-test-keepalive-%1").arg(serial);
    keepAlive_->start(QStringLiteral("pacat"),
                      { QStringLiteral("--playback"), QStringLiteral("--raw"),
                        QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                        QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=30"),
                        QStringLiteral("--client-name=%1").arg(keepAliveName), QStringLiteral("-d"),
                        QStringLiteral("tarvelo_test"), keepAliveSource });
    // parec attaches only once the server lists the keep-alive as a sink input, so the monitor
    // already has a running stream to deliver.
    if (!keepAlive_->waitForStarted(5000) ||
        !waitUntil([&] { return listed("sink-inputs", keepAliveName); }, 5000, 20))
        return;

    const QString recorderName = QStringLiteral("tarvelo-test-recorder-%1").arg(serial);
    parec_->setStandardOutputFile(file_);
    parec_->start(QStringLiteral("parec"),
                  { QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                    QStringLiteral("--rate=44100"), QStringLiteral("--channels=2"),
                    QStringLiteral("--latency-msec=20"),
                    QStringLiteral("--client-name=%1").arg(recorderName), QStringLiteral("-d"),
                    QStringLiteral("tarvelo_test.monitor") });
    if (!parec_->waitForStarted(5000))
        return;
    // A monitor that has just been connected delivers its first second late and in large
    // blocks, and a sink rewind (as every cork and uncork makes) then drops the silence still
    // queued for it. Recording starts once the data flows steadily.
    started_ = waitUntil([&] { return listed("source-outputs", recorderName); }, 5000, 20) &&
               waitUntil([&] { return QFileInfo(file_).size() >= 44100 * 4 / 2; }, 5000, 20);
    QThread::msleep(200);
}

Recording::~Recording()
{
    // Ends the recorder before the keep-alive, in the same order as stop(), and then removes both
    // files.
    endProcess(*parec_);
    endProcess(*keepAlive_);
    QFile::remove(file_);
    if (!witnessFile_.isEmpty())
        QFile::remove(witnessFile_);
}

SoundReport Recording::stop()
{
    // The monitor runs a little behind the sink: let the last sound arrive.
    QThread::msleep(300);
    endProcess(*parec_);
    endProcess(*keepAlive_);
    QFile f(file_);
    // A file that cannot be opened gives a default report, with seconds 0 and firstSound -1.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Counts as witnessed when a witness file name was set.
    return analyzeSound(f.readAll(), !witnessFile_.isEmpty());
}

struct SinkWatch::Impl
{
    // Written on the mainloop thread, read with the mainloop lock held.
    std::vector<State> states;
    // The latest state, built up piece by piece: readSink sets volume, and record sets the counts
    // and the time.
    State now;
    // Holds only inputs read as "Tarvelo", so its size is the stream count.
    std::map<std::uint32_t, bool> corked; // the services' sink inputs by index
    // The server's notifications in the order it sent them. A notification names an object
    // by index only: whose a new sink input is, is learnt by a read that may come later.
    enum class Seen { Sink, InputNew, InputChange, InputRemove, ClientNew };
    struct Event
    {
        Seen what;
        std::uint32_t index;
    };
    std::vector<Event> events;
    std::set<std::uint32_t> ours;   // sink inputs read as the services'
    std::set<std::uint32_t> others; // sink inputs read as another program's
    std::set<std::uint32_t> before; // the services' sink inputs there before the first event
    // Last, so that it goes first: its mainloop thread ends before the rest of the watch.
    std::unique_ptr<services::pulse::Connection> pa;

    // A state is appended only when volume or a count differs from the last one; a change of time
    // alone adds nothing, and the first call always appends.
    void record()
    {
        now.ms = QDateTime::currentMSecsSinceEpoch();
        now.streams = static_cast<int>(corked.size());
        now.uncorked = static_cast<int>(
            std::count_if(corked.cbegin(), corked.cend(), [](const auto &c) { return !c.second; }));
        if (states.empty() || states.back().volume != now.volume ||
            states.back().streams != now.streams || states.back().uncorked != now.uncorked)
            states.push_back(now);
    }

    void readSink()
    {
        // The reply comes later on the mainloop thread; the final eol call carries no sink and is
        // ignored. The volume is the raw pa_volume_t of the first channel.
        pa_operation_unref(pa_context_get_sink_info_by_name(
            pa->context(), "@DEFAULT_SINK@",
            [](pa_context *, const pa_sink_info *info, int eol, void *self) {
                if (eol || !info)
                    return;
                auto *w = static_cast<Impl *>(self);
                w->now.volume = static_cast<int>(info->volume.values[0]);
                w->record();
            },
            this));
    }

    // Matches on the application.name property. `ours` is never erased, so it holds every index
    // ever read as the services'.
    static void takeInput(pa_context *, const pa_sink_input_info *info, int eol, void *self)
    {
        if (eol || !info)
            return;
        const char *app = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_NAME);
        if (!app || std::strcmp(app, "Tarvelo") != 0)
            return;
        auto *w = static_cast<Impl *>(self);
        w->corked[info->index] = info->corked != 0;
        w->ours.insert(info->index);
        w->record();
    }

    // The complement of takeInput for the same index. Both queries are sent for each new or
    // changed input.
    static void takeOthers(pa_context *, const pa_sink_input_info *info, int eol, void *self)
    {
        if (eol || !info)
            return;
        const char *app = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_NAME);
        if (!app || std::strcmp(app, "Tarvelo") != 0)
            static_cast<Impl *>(self)->others.insert(info->index);
    }

    // The event is stored before its info query is sent, so `events` keeps the server's order even
    // though the reads answer later.
    static void onEvent(pa_context *, pa_subscription_event_type_t t, std::uint32_t index,
                        void *self)
    {
        auto *w = static_cast<Impl *>(self);
        const auto facility = t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const auto kind = t & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        if (facility == PA_SUBSCRIPTION_EVENT_SINK) {
            w->events.push_back({ Seen::Sink, index });
            w->readSink();
        } else if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT) {
            if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
                w->events.push_back({ Seen::InputRemove, index });
                // Removing an index that was never read as ours changes no state and records
                // nothing.
                if (w->corked.erase(index))
                    w->record();
            } else {
                w->events.push_back(
                    { kind == PA_SUBSCRIPTION_EVENT_NEW ? Seen::InputNew : Seen::InputChange,
                      index });
                pa_operation_unref(
                    pa_context_get_sink_input_info(w->pa->context(), index, &takeInput, w));
                pa_operation_unref(
                    pa_context_get_sink_input_info(w->pa->context(), index, &takeOthers, w));
            }
        } else if (facility == PA_SUBSCRIPTION_EVENT_CLIENT && kind == PA_SUBSCRIPTION_EVENT_NEW) {
            w->events.push_back({ Seen::ClientNew, index });
        }
        // Wakes a thread waiting on the connection, such as waitUntil in streamsAtMark, so it
        // checks the events again.
        w->pa->signal();
    }
};

// The callback is set and the subscription made under the connection's lock, before any initial
// read, so no change made after the subscription is missed.
SinkWatch::SinkWatch()
    : impl_(std::make_unique<Impl>())
{
    using services::pulse::Connection;
    impl_->pa = Connection::open("tarvelo-test-watch");
    if (!impl_->pa)
        return;
    Connection::Lock lock(*impl_->pa);
    pa_context *c = impl_->pa->context();
    pa_context_set_subscribe_callback(c, &Impl::onEvent, impl_.get());
    started_ = impl_->pa->waitFor(
        pa_context_subscribe(c,
                             static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK |
                                                                 PA_SUBSCRIPTION_MASK_SINK_INPUT |
                                                                 PA_SUBSCRIPTION_MASK_CLIENT),
                             nullptr, nullptr));
    // The state before the first change: the level, and the streams already there.
    impl_->readSink();
    // started_ needs both the subscription and the list of existing inputs to be answered; after a
    // failed subscription the list is not requested.
    started_ =
        started_ &&
        impl_->pa->waitFor(pa_context_get_sink_input_info_list(c, &Impl::takeInput, impl_.get()));
    // The services' streams already present, found by the initial list; events that arrived during
    // setup are dropped so that `events` starts where `before` ends.
    impl_->before = impl_->ours;
    impl_->events.clear();
}

SinkWatch::~SinkWatch()
{
    if (!impl_->pa)
        return;
    services::pulse::Connection::Lock lock(*impl_->pa);
    // Cleared under the lock so the mainloop no longer calls onEvent with this Impl.
    pa_context_set_subscribe_callback(impl_->pa->context(), nullptr, nullptr);
}

std::vector<SinkWatch::State> SinkWatch::states() const
{
    if (!impl_->pa)
        return {};
    services::pulse::Connection::Lock lock(*impl_->pa);
    // A copy taken under the lock; it is empty when there is no connection.
    return impl_->states;
}

int SinkWatch::streamsNow()
{
    if (!impl_->pa)
        return -1;
    services::pulse::Connection::Lock lock(*impl_->pa);
    int count = 0;
    // A fresh list query answered by the server, independent of the watched state; the final eol
    // call has no info and counts nothing.
    const bool answered = impl_->pa->waitFor(pa_context_get_sink_input_info_list(
        impl_->pa->context(),
        [](pa_context *, const pa_sink_input_info *info, int eol, void *n) {
            const char *app =
                !eol && info ? pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_NAME) : nullptr;
            if (app && std::strcmp(app, "Tarvelo") == 0)
                ++*static_cast<int *>(n);
        },
        &count));
    return answered ? count : -1;
}

int SinkWatch::streamsAtMark(int timeoutMs)
{
    using services::pulse::Connection;
    if (!impl_->pa)
        return -1;
    // A separate connection whose client index identifies the mark's ClientNew event; it closes
    // when this method returns.
    const std::unique_ptr<Connection> mark = Connection::open("tarvelo-test-mark");
    if (!mark)
        return -1;
    std::uint32_t markIndex = PA_INVALID_INDEX;
    {
        // The mark's lock is released in its own scope before the watch's lock is taken, so the
        // two are never held together.
        Connection::Lock lock(*mark);
        markIndex = pa_context_get_index(mark->context());
    }
    Connection::Lock lock(*impl_->pa);
    const std::vector<Impl::Event> &events = impl_->events;
    const auto markAt = [&] {
        return std::find_if(events.cbegin(), events.cend(), [&](const Impl::Event &e) {
            return e.what == Impl::Seen::ClientNew && e.index == markIndex;
        });
    };
    if (markIndex == PA_INVALID_INDEX ||
        !impl_->pa->waitUntil([&] { return markAt() != events.cend(); },
                              std::chrono::milliseconds(timeoutMs)))
        return -1;
    // The streams there at the mark: those there when the watch began and those made since,
    // less those removed, each as the events before the mark have it. A stream made and
    // removed before its owner could be read counts as the services' own.
    std::set<std::uint32_t> there = impl_->before;
    // Replays the input events before the mark onto `before`; changes do not alter the count.
    // Example: before {5}, then new 7, removed 5, the mark, new 9 gives {7}, and 0 if 7 was read
    // as another program's.
    for (auto e = events.cbegin(); e != markAt(); ++e) {
        if (e->what == Impl::Seen::InputNew)
            there.insert(e->index);
        else if (e->what == Impl::Seen::InputRemove)
            there.erase(e->index);
    }
    return static_cast<int>(std::count_if(
        there.cbegin(), there.cend(), [&](std::uint32_t i) { return !impl_->others.contains(i); }));
}

bool SinkWatch::sinkChangedBeforeTheStreams() const
{
    if (!impl_->pa)
        return false;
    services::pulse::Connection::Lock lock(*impl_->pa);
    // The first relevant event decides: a sink event gives true, and an input event of any index
    // not read as another program's gives false. Inputs never read count as the services'.
    for (const Impl::Event &e : impl_->events) {
        if (e.what == Impl::Seen::Sink)
            return true;
        if ((e.what == Impl::Seen::InputChange || e.what == Impl::Seen::InputNew ||
             e.what == Impl::Seen::InputRemove) &&
            !impl_->others.contains(e.index))
            return false;
    }
    return false;
}

std::ostream &operator<<(std::ostream &os, const std::vector<SinkWatch::State> &states)
{
    // Each state printed as "ms:volume/streams/uncorked ".
    for (const SinkWatch::State &s : states)
        os << s.ms << ":" << s.volume << "/" << s.streams << "/" << s.uncorked << " ";
    return os;
}

bool makeToneMp3(const QString &dir, const QString &name, int hz, int seconds)
{
    const QString wav = dir + QLatin1Char('/') + name + QStringLiteral(".wav");
    const auto a =
        runCommand(QStringLiteral("sox"),
                   { QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                     QStringLiteral("-c"), QStringLiteral("2"), wav, QStringLiteral("synth"),
                     QString::number(seconds), QStringLiteral("sine"), QString::number(hz) });
    // lame runs even when sox failed; the wav is removed either way.
    const auto b =
        runCommand(QStringLiteral("lame"),
                   { QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("128"), wav,
                     dir + QLatin1Char('/') + name + QStringLiteral(".mp3") });
    QFile::remove(wav);
    return a.exitCode == 0 && b.exitCode == 0;
}

Tones::Tones(std::initializer_list<Tone> tones)
{
    // No tone is made when the folder is invalid, and after the first failure && skips the rest.
    // The names are still listed, so files() keeps the given order.
    made_ = dir_.isValid();
    for (const Tone &t : tones) {
        names_ << t.name + QStringLiteral(".mp3");
        made_ = made_ && makeToneMp3(dir_.path(), t.name, t.hz, t.seconds);
    }
}

QStringList Tones::files() const
{
    QStringList files;
    for (const QString &name : names_)
        files << dir_.filePath(name);
    return files;
}

QString Tones::quotedNames() const
{
    QStringList quoted;
    for (const QString &name : names_)
        quoted << QLatin1Char('"') + name + QLatin1Char('"');
    return quoted.join(QLatin1Char(' '));
}

bool makeSplitToneMp3s(const QString &dir, const QString &first, const QString &second, int hz,
                       int seconds, const QStringList &secondFormat)
{
    const QString whole = dir + QStringLiteral("/whole.wav");
    // One sine for both halves, so the second half begins at the phase where the first ends. With
    // seconds 5, the halves are trim 0 5 and trim 5 5.
    bool ok =
        runCommand(QStringLiteral("sox"),
                   { QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                     QStringLiteral("-c"), QStringLiteral("2"), whole, QStringLiteral("synth"),
                     QString::number(2 * seconds), QStringLiteral("sine"), QString::number(hz) })
            .exitCode == 0;
    for (int half = 0; half < 2 && ok; ++half) {
        const QString name = dir + QLatin1Char('/') + (half == 0 ? first : second);
        const QString wav = name + QStringLiteral(".wav");
        const QStringList format = half == 0 ? QStringList() : secondFormat;
        // The format options come between the input and output files, so sox applies them to the
        // output only.
        ok = runCommand(QStringLiteral("sox"), QStringList { whole } + format +
                                                   QStringList { wav, QStringLiteral("trim"),
                                                                 QString::number(half * seconds),
                                                                 QString::number(seconds) })
                     .exitCode == 0 &&
             runCommand(QStringLiteral("lame"),
                        { QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("128"),
                          wav, name + QStringLiteral(".mp3") })
                     .exitCode == 0;
        // Each half's wav is removed whether or not it encoded; the loop stops at the first
        // failure.
        QFile::remove(wav);
    }
    QFile::remove(whole);
    return ok;
}

} // namespace tarvelo::testing

#if defined(__SANITIZE_THREAD__)
// The tests start pactl, parec and pacat through QProcess from a process that already runs
// the services' threads; ThreadSanitizer would end the child at once after such a fork.
extern "C" const char *__tsan_default_options()
{
    return "die_after_fork=0";
}
#endif
