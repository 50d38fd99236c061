// Measures what a listener hears at a change of track, from the default sink's monitor:
//
//   gapless_bench gap N A.mp3 B.mp3       the silence between A's last and B's first sample
//                                          when A ends by itself, N runs: the service, then
//                                          `mpg123 -o pulse A B` as the reference
//   gapless_bench end N A.mp3 B.mp3       from B's first sound to the delivery of A's end value,
//                                          when the service goes on from A to B by itself
//   gapless_bench switch N A.mp3 B.mp3    from the command that starts B while A plays (a
//                                          next, a double-click, a seek) to B's sound, N runs:
//                                          the service's PlayFile, then mpg123's remote LOAD
//
// A and B must be tones of different pitch for `end` and `switch` (B is told apart by its zero
// crossings) and of the same pitch, cut from one recording, for `gap`. The monitor is read
// in 10 ms blocks, each stamped when it arrives; a block arrives within a block of being
// rendered. Lines of output are "key value" pairs for bench/gapless/run.sh.

#include "services/feedback.h"
#include "services/systemaudioplayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <pulse/simple.h>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;
using tarvelo::services::FeedbackEvent;
using tarvelo::services::SystemAudioPlayer;

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = kRate / 100; // samples of one 10 ms block
// How long a switch is recorded: a new pitch not heard by then counts as a failed run.
constexpr int kSwitchWindowMs = 1500;

// Records the default sink's monitor on a thread of its own, left channel only.
class MonitorRecorder
{
public:
    MonitorRecorder()
    {
        const pa_sample_spec format { PA_SAMPLE_S16LE, kRate, 2 };
        pa_buffer_attr attr {};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.fragsize = kBlock * 4;
        int error = 0;
        pa_ = pa_simple_new(nullptr, "gapless_bench", PA_STREAM_RECORD, "@DEFAULT_MONITOR@",
                            "monitor", &format, nullptr, &attr, &error);
        if (!pa_) {
            std::fprintf(stderr, "gapless_bench: no monitor to record: %d\n", error);
            std::exit(1);
        }
        thread_ = std::thread([this] { run(); });
    }
    ~MonitorRecorder()
    {
        stop_ = true;
        thread_.join();
        pa_simple_free(pa_);
    }

    struct Take
    {
        std::vector<std::int16_t> left;
        std::vector<Clock::time_point> blockArrived; // one per kBlock samples
    };
    Take take()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(take_, {});
    }

    // Waits until the sink has rendered a block for this recorder; from then on the
    // recorder only keeps the sink awake and drops what it records.
    void keepSinkAwake()
    {
        while (take().blockArrived.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        dropping_ = true;
    }

private:
    void run()
    {
        std::vector<std::int16_t> buf(kBlock * 2);
        while (!stop_) {
            int error = 0;
            if (pa_simple_read(pa_, buf.data(), buf.size() * 2, &error) < 0)
                return;
            const auto now = Clock::now();
            if (dropping_)
                continue;
            std::lock_guard lock(mutex_);
            for (int i = 0; i < kBlock; ++i)
                take_.left.push_back(buf[static_cast<std::size_t>(2 * i)]);
            take_.blockArrived.push_back(now);
        }
    }

    pa_simple *pa_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_ { false };
    std::atomic<bool> dropping_ { false };
    std::mutex mutex_;
    Take take_;
};

void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool loud(std::int16_t s)
{
    return std::abs(int(s)) >= 328; // 1 % of full scale
}

// The longest run of near-silent samples between the first and the last loud one, in ms.
double longestHushMs(const std::vector<std::int16_t> &left)
{
    std::size_t run = 0;
    std::size_t longest = 0;
    bool begun = false;
    for (std::int16_t s : left) {
        if (loud(s)) {
            if (begun)
                longest = std::max(longest, run);
            begun = true;
            run = 0;
        } else {
            ++run;
        }
    }
    return 1000.0 * double(longest) / kRate;
}

// Rising crossings of zero (with hysteresis) in one block: a 440 Hz tone gives 4 or 5, 660 Hz 6
// or 7.
int crossings(const std::int16_t *block)
{
    int n = 0;
    bool positive = false;
    for (int i = 0; i < kBlock; ++i) {
        if (!positive && block[i] > 1000) {
            positive = true;
            ++n;
        } else if (positive && block[i] < -1000) {
            positive = false;
        }
    }
    return n;
}

// When the first block of the higher tone arrived after `after`; nullopt when none did.
std::optional<double> higherToneAfterMs(const MonitorRecorder::Take &t, Clock::time_point after)
{
    for (std::size_t b = 0; b < t.blockArrived.size(); ++b) {
        if (t.blockArrived[b] <= after)
            continue;
        if (crossings(&t.left[b * kBlock]) >= 6)
            return std::chrono::duration<double, std::milli>(t.blockArrived[b] - after).count();
    }
    return std::nullopt;
}

struct Stats
{
    double median = 0, p95 = 0, max = 0;
};
Stats stats(std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    // Nearest rank: the smallest value that at least a share q of the runs do not exceed.
    const auto at = [&](double q) {
        const auto rank = static_cast<std::size_t>(std::ceil(q * double(v.size())));
        return v[std::clamp<std::size_t>(rank, 1, v.size()) - 1];
    };
    return { at(0.5), at(0.95), v.back() };
}

void print(const char *key, const std::vector<double> &v, int failed)
{
    const Stats s = stats(v);
    std::printf("%s median %.2f p95 %.2f max %.2f failed %d\n", key, s.median, s.p95, s.max,
                failed);
}

class EndCounter : public QObject
{
public:
    std::function<void()> onEnd;
    int ends = 0;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() != FeedbackEvent::kType)
            return QObject::event(e);
        if (static_cast<FeedbackEvent *>(e)->value() == 100) {
            ++ends;
            if (onEnd)
                onEnd();
        }
        return true;
    }
};

int gap(int runs, const QString &a, const QString &b)
{
    std::vector<double> service;
    std::vector<double> reference;
    int serviceFailed = 0;
    int referenceFailed = 0;
    for (int run = 0; run < runs; ++run) {
        SystemAudioPlayer player;
        bool asked = false;
        player.setNextTrackSource([&] { return std::exchange(asked, true) ? QString() : b; });
        EndCounter target;
        target.onEnd = [&] { player.PlayFile(b, 0, &target); };
        MonitorRecorder rec;
        player.PlayFile(a, 0, &target);
        QElapsedTimer t;
        t.start();
        while (target.ends == 0 && t.elapsed() < 15000)
            pump(10);
        pump(400); // some of B, not its end
        player.StopPlayback();
        const auto take = rec.take();
        if (target.ends == 1)
            service.push_back(longestHushMs(take.left));
        else
            ++serviceFailed;
    }
    for (int run = 0; run < runs; ++run) {
        MonitorRecorder rec;
        QProcess mpg123;
        mpg123.start(QStringLiteral("mpg123"),
                     { QStringLiteral("-q"), QStringLiteral("-o"), QStringLiteral("pulse"), a, b });
        if (!mpg123.waitForFinished(30000) || mpg123.exitCode() != 0) {
            ++referenceFailed;
            continue;
        }
        pump(200);
        reference.push_back(longestHushMs(rec.take().left));
    }
    print("gap_service_ms", service, serviceFailed);
    print("gap_mpg123_ms", reference, referenceFailed);
    return 0;
}

// When the end value of a track comes, against when the next one is first heard: the program
// moves its slider, captions and balloon on that value.
int endValue(int runs, const QString &a, const QString &b)
{
    std::vector<double> late;
    int failed = 0;
    for (int run = 0; run < runs; ++run) {
        SystemAudioPlayer player;
        bool asked = false;
        player.setNextTrackSource([&] { return std::exchange(asked, true) ? QString() : b; });
        EndCounter target;
        Clock::time_point endAt;
        target.onEnd = [&] {
            endAt = Clock::now();
            player.PlayFile(b, 0, &target);
        };
        MonitorRecorder rec;
        const auto t0 = Clock::now();
        player.PlayFile(a, 0, &target);
        QElapsedTimer t;
        t.start();
        while (target.ends == 0 && t.elapsed() < 15000)
            pump(5);
        pump(300);
        player.StopPlayback();
        const auto heard = higherToneAfterMs(rec.take(), t0);
        if (target.ends != 1 || !heard) {
            ++failed;
            continue;
        }
        late.push_back(std::chrono::duration<double, std::milli>(endAt - t0).count() - *heard);
    }
    print("end_value_after_sound_ms", late, failed);
    return 0;
}

int switchLatency(int runs, const QString &a, const QString &b)
{
    std::vector<double> service;
    std::vector<double> reference;
    int serviceFailed = 0;
    int referenceFailed = 0;
    SystemAudioPlayer player;
    EndCounter target;
    for (int run = 0; run < runs; ++run) {
        MonitorRecorder rec;
        player.PlayFile(a, 0, &target);
        pump(700);
        const auto t0 = Clock::now();
        player.PlayFile(b, 0, &target);
        pump(kSwitchWindowMs);
        player.StopPlayback();
        if (const auto ms = higherToneAfterMs(rec.take(), t0))
            service.push_back(*ms);
        else
            ++serviceFailed;
    }
    for (int run = 0; run < runs; ++run) {
        MonitorRecorder rec;
        QProcess mpg123;
        mpg123.start(QStringLiteral("mpg123"), { QStringLiteral("-q"), QStringLiteral("-R"),
                                                 QStringLiteral("-o"), QStringLiteral("pulse") });
        if (!mpg123.waitForStarted(5000)) {
            ++referenceFailed;
            continue;
        }
        mpg123.write(QStringLiteral("LOAD %1\n").arg(a).toLocal8Bit());
        mpg123.waitForBytesWritten(1000);
        pump(700);
        const auto t0 = Clock::now();
        mpg123.write(QStringLiteral("LOAD %1\n").arg(b).toLocal8Bit());
        mpg123.waitForBytesWritten(1000);
        pump(kSwitchWindowMs);
        mpg123.write("QUIT\n");
        mpg123.waitForBytesWritten(1000);
        if (!mpg123.waitForFinished(5000))
            mpg123.kill();
        mpg123.waitForFinished(1000);
        if (const auto ms = higherToneAfterMs(rec.take(), t0))
            reference.push_back(*ms);
        else
            ++referenceFailed;
    }
    print("switch_service_ms", service, serviceFailed);
    print("switch_mpg123_ms", reference, referenceFailed);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // An idle sink may have rendered seconds of silence ahead (a null sink renders 2 s at
    // once) and cannot take all of it back for a stream that starts then, so the first sound
    // of a run would come late however fast the player is. A recording of the monitor held
    // through the whole run keeps the sink's latency at its own 40 ms from the moment its
    // first block arrives, when that silence has played out.
    MonitorRecorder awake;
    awake.keepSinkAwake();
    if (argc == 5 && std::strcmp(argv[1], "gap") == 0)
        return gap(std::max(1, std::atoi(argv[2])), QFile::decodeName(argv[3]),
                   QFile::decodeName(argv[4]));
    if (argc == 5 && std::strcmp(argv[1], "end") == 0)
        return endValue(std::max(1, std::atoi(argv[2])), QFile::decodeName(argv[3]),
                        QFile::decodeName(argv[4]));
    if (argc == 5 && std::strcmp(argv[1], "switch") == 0)
        return switchLatency(std::max(1, std::atoi(argv[2])), QFile::decodeName(argv[3]),
                             QFile::decodeName(argv[4]));
    std::fprintf(stderr, "usage: gapless_bench gap|end|switch RUNS A.mp3 B.mp3\n");
    return 2;
}
