#include "services/system.h"
#include "soundcheck.h"
#include "systemdesktop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <numeric>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace tarvelo::testing;
using tarvelo::services::AudioPlayer;

namespace {

QString fixture(const char *name)
{
    return fixturePath(QString::fromLatin1(name));
}

std::vector<int> range(int from, int to) // from .. to inclusive
{
    std::vector<int> v(static_cast<std::size_t>(to - from + 1));
    std::iota(v.begin(), v.end(), from);
    return v;
}

// Every value the player sent, with the state it came with and when (ms since the start):
// gtest shows only the first 32 elements of a vector.
std::string sent(const FeedbackRecorder &fb)
{
    std::ostringstream os;
    for (std::size_t i = 0; i < fb.values.size(); ++i)
        os << fb.values[i] << '/' << fb.states[i] << '@' << fb.times[i] << ' ';
    return os.str();
}

class PlayerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        TARVELO_REQUIRE_DESKTOP();
        resetTestSink();
        player = tarvelo::services::makeSystemAudioPlayer();
    }

    // Waits for the end of the track the recorder follows.
    bool waitForEnd(const FeedbackRecorder &r, int timeoutMs = 15000)
    {
        return spinUntil([&] { return r.has(100); }, timeoutMs);
    }

    std::unique_ptr<AudioPlayer> player;
};

} // namespace

// A whole track: every progress value once and in order, then 100 once, after the sound
// has been played out, with the state already 0.
TEST_F(PlayerTest, PlaysATrackToTheEnd)
{
    struct Row
    {
        const char *file;
        bool checkPitch; // vbr.mp3's right channel carries noise in its second half
    };
    for (const Row r : { Row { "cbr.mp3", true }, Row { "vbr.mp3", false },
                         Row { "id3v1.mp3", true }, Row { "id3v2-big.mp3", true } }) {
        SCOPED_TRACE(r.file);
        Recording rec;
        ASSERT_TRUE(rec.started());
        FeedbackRecorder fb(player.get());
        player->PlayFile(fixture(r.file), 0, &fb);
        EXPECT_EQ(player->GetPlayState(), 1);
        ASSERT_TRUE(waitForEnd(fb));
        spinFor(300);
        const SoundReport sound = rec.stop();

        std::vector<int> expected = range(0, 99);
        expected.push_back(100);
        EXPECT_EQ(fb.values, expected);
        EXPECT_EQ(fb.states.back(), 0);
        EXPECT_EQ(player->GetPlayState(), 0);
        // The 4-second track was drained before its end was sent.
        EXPECT_GE(fb.times.back(), 3800);
        EXPECT_NEAR(sound.soundSeconds, 4.0, 0.25) << sound;
        if (r.checkPitch) {
            EXPECT_NEAR(sound.frequency, 440.0, 10.0) << sound;
        }
    }
}

// A start at 50 % sends 50 first and is heard from the middle of the track: about half of
// it sounds. On the VBR file the first half's frames are much smaller than the second's,
// so a start placed by bytes instead of frames would be heard for well under 2 s.
TEST_F(PlayerTest, StartsAtAPercentageOfTheFrames)
{
    for (const char *file : { "cbr.mp3", "vbr.mp3" }) {
        SCOPED_TRACE(file);
        Recording rec;
        ASSERT_TRUE(rec.started());
        FeedbackRecorder fb(player.get());
        player->PlayFile(fixture(file), 50, &fb);
        ASSERT_TRUE(waitForEnd(fb));
        spinFor(300);
        const SoundReport sound = rec.stop();

        std::vector<int> expected = range(50, 99);
        expected.push_back(100);
        EXPECT_EQ(fb.values, expected);
        EXPECT_NEAR(sound.soundSeconds, 2.0, 0.15) << sound;
    }
}

TEST_F(PlayerTest, StartIsClamped)
{
    // At (or beyond) 100 the track is over at once: only 100, and soon.
    for (int start : { 100, 250 }) {
        SCOPED_TRACE(start);
        FeedbackRecorder fb(player.get());
        player->PlayFile(fixture("cbr.mp3"), start, &fb);
        ASSERT_TRUE(waitForEnd(fb, 2000));
        spinFor(200);
        EXPECT_EQ(fb.values, std::vector<int> { 100 });
        EXPECT_EQ(fb.states.back(), 0);
        EXPECT_LT(fb.times.back(), 1000);
    }
    // Below 0 it starts from the beginning.
    FeedbackRecorder fb(player.get());
    player->PlayFile(fixture("cbr.mp3"), -30, &fb);
    ASSERT_TRUE(spinUntil([&] { return !fb.values.empty(); }, 2000));
    EXPECT_EQ(fb.values.front(), 0);
    player->StopPlayback();
}

// Pause corks the stream, and the recording falls silent at once; resume plays on from
// where it stopped, and the track still ends once.
TEST_F(PlayerTest, PauseCorksTheStreamAndResumePlaysOn)
{
    Recording rec;
    ASSERT_TRUE(rec.started());
    FeedbackRecorder fb(player.get());
    player->PlayFile(fixture("cbr.mp3"), 0, &fb);
    spinFor(1000);

    player->SetPauseState(1);
    EXPECT_EQ(player->GetPlayState(), -1);
    EXPECT_EQ(sinkInputCorked(), std::optional<bool>(true));
    player->SetPauseState(1); // already paused: nothing
    EXPECT_EQ(player->GetPlayState(), -1);
    spinFor(1500);
    EXPECT_FALSE(fb.has(100)) << "a paused track does not end";

    player->SetPauseState(0);
    EXPECT_EQ(player->GetPlayState(), 1);
    EXPECT_EQ(sinkInputCorked(), std::optional<bool>(false));
    player->SetPauseState(0); // already playing: nothing
    player->SetPauseState(7); // not a pause flag: nothing
    EXPECT_EQ(player->GetPlayState(), 1);
    ASSERT_TRUE(waitForEnd(fb));
    spinFor(300);
    const SoundReport sound = rec.stop();

    EXPECT_EQ(fb.count(100), 1);
    EXPECT_NEAR(sound.soundSeconds, 4.0, 0.3) << sound;
    EXPECT_GE(sound.longestGap, 1.3) << sound;
    EXPECT_LE(sound.longestGap, 1.8) << sound;
}

// A pause that comes before the decoder thread has its stream: the stream starts corked.
TEST_F(PlayerTest, PauseRightAfterTheStart)
{
    Recording rec;
    ASSERT_TRUE(rec.started());
    FeedbackRecorder fb(player.get());
    player->PlayFile(fixture("cbr.mp3"), 0, &fb);
    player->SetPauseState(1);
    EXPECT_EQ(player->GetPlayState(), -1);
    spinFor(800);
    EXPECT_EQ(sinkInputCorked(), std::optional<bool>(true));
    player->SetPauseState(0);
    ASSERT_TRUE(waitForEnd(fb));
    spinFor(300);
    const SoundReport sound = rec.stop();
    EXPECT_NEAR(sound.soundSeconds, 4.0, 0.25) << sound;
    EXPECT_GE(sound.firstSound, 0.7) << sound << ": nothing may be heard while paused";
}

// A stopped or replaced player sends nothing more, 100 least of all, even when the stop
// comes a moment before its end; its stream is gone when the call returns.
TEST_F(PlayerTest, StopAndReplaceNeverSendTheEnd)
{
    FeedbackRecorder stopped(player.get());
    player->PlayFile(fixture("cbr.mp3"), 90, &stopped);
    ASSERT_TRUE(spinUntil([&] { return !stopped.values.empty(); }, 2000));
    spinFor(150);
    player->StopPlayback();
    EXPECT_EQ(player->GetPlayState(), 0);
    EXPECT_EQ(sinkInputCount(), 0);
    const std::size_t sentBeforeStop = stopped.values.size();

    FeedbackRecorder replaced(player.get());
    FeedbackRecorder next(player.get());
    player->PlayFile(fixture("cbr.mp3"), 90, &replaced);
    ASSERT_TRUE(spinUntil([&] { return !replaced.values.empty(); }, 2000));
    spinFor(150);
    player->PlayFile(fixture("vbr.mp3"), 95, &next);
    const std::size_t sentBeforeReplace = replaced.values.size();
    ASSERT_TRUE(waitForEnd(next));
    spinFor(1000); // well past where both old tracks would have ended

    EXPECT_EQ(stopped.values.size(), sentBeforeStop);
    EXPECT_FALSE(stopped.has(100));
    EXPECT_EQ(replaced.values.size(), sentBeforeReplace);
    EXPECT_FALSE(replaced.has(100));
    EXPECT_EQ(next.values.front(), 95);
    EXPECT_EQ(next.count(100), 1);

    // Stopping at once after the start, twice, and with nothing playing is harmless.
    FeedbackRecorder quick(player.get());
    player->PlayFile(fixture("id3v2-big.mp3"), 50, &quick);
    player->StopPlayback();
    player->StopPlayback();
    spinFor(300);
    EXPECT_TRUE(quick.values.empty());
}

// When a stop returns, the server has already removed the streams, and when the next track's
// start returns, the track before is silent: what the caller does next on another connection
// (a volume put back after a fade to silence) comes after the sound has ended, and two tracks
// never play at once.
TEST_F(PlayerTest, AStopHasEndedTheStreamWhenItReturns)
{
    SinkWatch watch;
    ASSERT_TRUE(watch.started());
    // What comes after the stop is a mark on a connection of the test's own: by the server's
    // order of events, no stream of the player is left there. (A look at the server's list
    // right after the stop would not do: PipeWire's pulse server shows another client the
    // stream's removal a moment after the player's own connection has seen it.)
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        FeedbackRecorder first(player.get());
        FeedbackRecorder second(player.get());
        player->PlayFile(fixture("cbr.mp3"), 50, &first);
        ASSERT_TRUE(spinUntil([&] { return watch.streamsNow() == 1; }, 2000));
        player->PlayFile(fixture("vbr.mp3"), 50, &second);
        ASSERT_TRUE(spinUntil([&] { return watch.streamsNow() == 1; }, 2000));
        player->StopPlayback();
        EXPECT_EQ(watch.streamsAtMark(), 0);
    }
    // Stopped while the server is still setting the stream up.
    for (int i = 0; i < 20; ++i) {
        FeedbackRecorder fb(player.get());
        player->PlayFile(fixture("cbr.mp3"), 50, &fb);
        std::this_thread::sleep_for(std::chrono::microseconds(i * 250));
        player->StopPlayback();
    }
    EXPECT_EQ(watch.streamsAtMark(), 0);
    const auto states = watch.states();
    EXPECT_TRUE(std::all_of(states.cbegin(), states.cend(), [](const SinkWatch::State &s) {
        return s.uncorked <= 1;
    })) << states;
}

TEST_F(PlayerTest, AnEmptyPathOnlyDiscards)
{
    FeedbackRecorder first(player.get());
    player->PlayFile(fixture("cbr.mp3"), 90, &first);
    ASSERT_TRUE(spinUntil([&] { return !first.values.empty(); }, 2000));
    FeedbackRecorder second(player.get());
    player->PlayFile(QString(), 0, &second);
    EXPECT_EQ(player->GetPlayState(), 0);
    const std::size_t sent = first.values.size();
    spinFor(800);
    EXPECT_EQ(first.values.size(), sent);
    EXPECT_TRUE(second.values.empty());
    EXPECT_EQ(sinkInputCount(), 0);
}

// The target may go away while its track plays; values are then dropped, nothing crashes,
// and the player goes on working.
TEST_F(PlayerTest, ATargetDeletedWhilePlaying)
{
    auto *gone = new FeedbackRecorder(player.get());
    player->PlayFile(fixture("cbr.mp3"), 80, gone);
    ASSERT_TRUE(spinUntil([&] { return !gone->values.empty(); }, 2000));
    delete gone;
    // 0.8 s of sound, which the test sink, idle until now, may take up to its 2 s block to
    // begin playing.
    EXPECT_TRUE(spinUntil([&] { return player->GetPlayState() == 0; }, 6000))
        << "the track ends without a target to tell";

    FeedbackRecorder fb(player.get());
    player->PlayFile(fixture("cbr.mp3"), 95, &fb);
    ASSERT_TRUE(waitForEnd(fb));
}

// The end of a track starts the next one from inside the target's handler, as the program
// does: the finished player is discarded while its own value is being delivered.
TEST_F(PlayerTest, TheNextTrackStartsFromTheEndHandler)
{
    FeedbackRecorder fb(player.get());
    int ends = 0;
    fb.onValue = [&](int v) {
        if (v == 100 && ++ends < 3)
            player->PlayFile(fixture(ends == 1 ? "vbr.mp3" : "mono.mp3"), 95, &fb);
    };
    player->PlayFile(fixture("cbr.mp3"), 95, &fb);
    ASSERT_TRUE(spinUntil([&] { return ends == 3; }, 10000));
    spinFor(300);
    EXPECT_EQ(fb.count(100), 3);
    EXPECT_EQ(fb.count(95), 3);
    EXPECT_EQ(player->GetPlayState(), 0);
}

// Files that cannot be opened, and files that open but hold no audio.
TEST_F(PlayerTest, BadInput)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Row
    {
        QString path;
        bool opens;
    };
    std::vector<Row> rows = {
        { dir.filePath(QStringLiteral("missing.mp3")), false },
        { dir.path(), false }, // a folder named like a track
        { fixture("empty.mp3"), true },
        { fixture("text.mp3"), true },
        { fixture("png.mp3"), true },
        { fixture("random.mp3"), true },
    };
    // Root reads any file whatever its mode; the case is only real for other users.
    if (::geteuid() != 0) {
        const QString locked = dir.filePath(QStringLiteral("locked.mp3"));
        ASSERT_TRUE(QFile::copy(fixture("cbr.mp3"), locked));
        ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
        rows.push_back({ locked, false });
    }
    for (const Row &r : rows) {
        SCOPED_TRACE(r.path.toStdString());
        FeedbackRecorder fb(player.get());
        player->PlayFile(r.path, 0, &fb);
        if (!r.opens) {
            EXPECT_EQ(player->GetPlayState(), 0);
            spinFor(500);
            EXPECT_TRUE(fb.values.empty());
            continue;
        }
        EXPECT_EQ(player->GetPlayState(), 1);
        ASSERT_TRUE(waitForEnd(fb, 3000));
        spinFor(200);
        EXPECT_EQ(fb.count(100), 1);
        EXPECT_EQ(fb.values.back(), 100);
        EXPECT_EQ(fb.states.back(), 0);
        EXPECT_EQ(player->GetPlayState(), 0);
    }
}

// A truncated file plays what decodes and ends once.
TEST_F(PlayerTest, ATruncatedFilePlaysWhatDecodes)
{
    Recording rec;
    ASSERT_TRUE(rec.started());
    FeedbackRecorder fb(player.get());
    player->PlayFile(fixture("truncated.mp3"), 0, &fb);
    ASSERT_TRUE(waitForEnd(fb));
    spinFor(300);
    const SoundReport sound = rec.stop();
    EXPECT_EQ(fb.count(100), 1);
    // Its Info frame counts the whole track: progress stops near half-way.
    ASSERT_GE(fb.values.size(), 2u);
    EXPECT_NEAR(fb.values[fb.values.size() - 2], 50, 3);
    EXPECT_NEAR(sound.soundSeconds, 2.0, 0.25) << sound;
}

// Every kind of Layer III file plays, at its own pitch and for its own length: mono, 48 and
// 22.05 kHz, MPEG-2.5, and a file that changes rate and channels as it goes.
TEST_F(PlayerTest, EveryFormatPlays)
{
    struct Row
    {
        const char *file;
        double seconds;
    };
    for (const Row r : { Row { "mono.mp3", 2.0 }, Row { "48k.mp3", 2.0 }, Row { "22k.mp3", 2.0 },
                         Row { "mpeg25.mp3", 2.0 }, Row { "format-change.mp3", 3.0 } }) {
        SCOPED_TRACE(r.file);
        Recording rec;
        ASSERT_TRUE(rec.started());
        FeedbackRecorder fb(player.get());
        player->PlayFile(fixture(r.file), 0, &fb);
        ASSERT_TRUE(waitForEnd(fb));
        spinFor(300);
        const SoundReport sound = rec.stop();
        EXPECT_EQ(fb.values.front(), 0);
        EXPECT_EQ(fb.count(100), 1);
        EXPECT_NEAR(sound.soundSeconds, r.seconds, 0.25) << sound;
        EXPECT_NEAR(sound.frequency, 440.0, 15.0) << sound;
        EXPECT_LE(sound.longestGap, 0.05) << sound << ": a gap in the sound";
    }
}

// A file deleted or cut short under the player: no crash, and the track ends once.
TEST_F(PlayerTest, AFileChangedWhilePlaying)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (bool truncate : { true, false }) {
        SCOPED_TRACE(truncate ? "truncated" : "deleted");
        const QString path = dir.filePath(QStringLiteral("track.mp3"));
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(fixture("id3v2-big.mp3"), path));
        FeedbackRecorder fb(player.get());
        player->PlayFile(path, 0, &fb);
        if (truncate)
            ASSERT_TRUE(QFile::resize(path, 4 * 1024 * 1024 + 3000));
        else
            ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(waitForEnd(fb));
        spinFor(200);
        EXPECT_EQ(fb.count(100), 1);
        EXPECT_EQ(player->GetPlayState(), 0);
    }
}

// The decoder runs ahead of the sound by the output buffer and no more, also when the
// machine is busy: 400 ms after the start of a 30 s track, its progress stays well below a
// fifth of it. A stream whose start is not held back until its buffer is full underruns on
// a sink that renders far ahead; the server then keeps asking for a whole buffer and the
// decoder races through the file, and the drain of the swallowed track ends it early.
TEST_F(PlayerTest, TheDecoderRunsAheadByTheBufferOnly)
{
    const Tones tones { { QStringLiteral("long"), 440, 30 } };
    ASSERT_TRUE(tones.made());
    const QString path = tones.filePath(QStringLiteral("long.mp3"));

    std::atomic<bool> busy { true };
    std::vector<std::thread> load;
    for (int i = 0; i < 2; ++i)
        load.emplace_back([&busy] {
            volatile unsigned long n = 0;
            while (busy.load(std::memory_order_relaxed))
                n = n + 1;
        });

    std::vector<int> reached;
    for (int run = 0; run < 20; ++run) {
        FeedbackRecorder fb(player.get());
        player->PlayFile(path, 0, &fb);
        spinFor(400);
        reached.push_back(fb.values.empty() ? -1 : fb.values.back());
        player->StopPlayback();
    }
    busy = false;
    for (std::thread &t : load)
        t.join();

    const auto [least, most] = std::minmax_element(reached.begin(), reached.end());
    EXPECT_GE(*least, 0) << "every start sends its first value";
    EXPECT_LE(*most, 20) << "progress 400 ms after each start: "
                         << ::testing::PrintToString(reached);
}

namespace {

// Two tracks cut from one tone, `a` and `b` in `dir`, the second in the sox output format
// `format` (none: the first's).
bool makeHalves(const QTemporaryDir &dir, int seconds, const QStringList &format = {})
{
    return dir.isValid() && makeSplitToneMp3s(dir.path(), QStringLiteral("a"), QStringLiteral("b"),
                                              440, seconds, format);
}

// Plays `dir`'s a.mp3 with b.mp3 named as the track that follows, and starts b from the end
// handler as the program does, until b has ended too; `midway`, if given, runs once a has
// sent 85. Returns what the sink played, beside a witness tone that tells the player's hushes
// from the whole sink's. The values are in `fb`: both tracks' progress and
// ends, the first end while the player goes on (state 1), the second with the state 0.
SoundReport playAndGoOn(AudioPlayer &player, const QTemporaryDir &dir, FeedbackRecorder &fb,
                        const std::function<void()> &midway = {})
{
    const QString b = dir.filePath(QStringLiteral("b.mp3"));
    int asked = 0;
    player.setNextTrackSource([&] { return ++asked == 1 ? b : QString(); });
    Recording rec(Recording::Witness::RightChannelTone);
    EXPECT_TRUE(rec.started());
    int ends = 0;
    fb.onValue = [&](int v) {
        if (v == 100 && ++ends == 1)
            player.PlayFile(b, 0, &fb);
    };
    player.PlayFile(dir.filePath(QStringLiteral("a.mp3")), 0, &fb);
    if (midway) {
        EXPECT_TRUE(spinUntil([&] { return fb.has(85); }, 5000));
        midway();
        EXPECT_EQ(ends, 0);
    }
    EXPECT_TRUE(spinUntil([&] { return ends == 2; }, 15000));
    spinFor(300);
    player.setNextTrackSource({});
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(sinkInputCount(), 0);

    std::vector<int> expected = range(0, 100);
    const std::vector<int> second = range(0, 100);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(fb.values, expected) << sent(fb);
    const auto firstEnd = std::find(fb.values.begin(), fb.values.end(), 100) - fb.values.begin();
    if (firstEnd < std::ssize(fb.values)) {
        EXPECT_EQ(fb.states[static_cast<std::size_t>(firstEnd)], 1);
    }
    EXPECT_EQ(fb.states.back(), 0);
    return rec.stop();
}

} // namespace

// The recordings' witness: a hush of the left channel counts as the sound's own only where
// the witness on the right went on meanwhile.
TEST(SoundReport, TellsTheSinksHushFromTheSoundsOwn)
{
    // Two seconds of 440 Hz on the left and 1 kHz on the right; `leftHush` and `rightHush`
    // silence 5 ms of either channel from 0.5 s on.
    const auto recording = [](bool leftHush, bool rightHush) {
        QByteArray raw(44100 * 2 * 4, '\0');
        for (int i = 0; i < 44100 * 2; ++i) {
            const bool inHush = i >= 22050 && i < 22050 + 220;
            const auto l =
                static_cast<qint16>(leftHush && inHush ? 0 : 16000 * std::sin(i * 0.0627));
            const auto r =
                static_cast<qint16>(rightHush && inHush ? 0 : 8000 * std::sin(i * 0.1425));
            std::memcpy(raw.data() + i * 4, &l, 2);
            std::memcpy(raw.data() + i * 4 + 2, &r, 2);
        }
        return analyzeSound(raw, true);
    };
    const SoundReport own = recording(true, false);
    EXPECT_NEAR(own.longestHush, 0.005, 0.0002) << own;
    EXPECT_NEAR(own.longestOwnHush, 0.005, 0.0002) << own;
    EXPECT_NEAR(own.ownHushAt, 0.5, 0.0002) << own;
    const SoundReport sinks = recording(true, true);
    EXPECT_NEAR(sinks.longestHush, 0.005, 0.0002) << sinks;
    EXPECT_LT(sinks.longestOwnHush, 0.0001) << sinks;
    EXPECT_NEAR(sinks.longestWitnessHush, 0.005, 0.0002) << sinks;
    const SoundReport none = recording(false, true);
    EXPECT_LT(none.longestHush, 0.0001) << none;
}

// Two tracks of the same format cut from one tone play as one: the second one's first sample
// follows the first one's last without a hush, the encoder's delay and padding trimmed. The
// first track's 100 comes while the player goes on (state still 1), and starting the next
// track from that handler, as the program does, takes over the running track instead of
// starting it again: its progress follows once, then its own 100 with the state 0.
TEST_F(PlayerTest, GoesOnToTheNextTrackWithoutAGap)
{
    QTemporaryDir dir;
    ASSERT_TRUE(makeHalves(dir, 3));
    FeedbackRecorder fb(player.get());
    const SoundReport sound = playAndGoOn(*player, dir, fb);
    // Six seconds of tone with no silence in it, not even a millisecond.
    EXPECT_NEAR(sound.soundSeconds, 6.0, 0.15) << sound;
    EXPECT_EQ(sound.longestGap, 0.0) << sound;
    EXPECT_LT(sound.longestOwnHush, 0.001) << sound;
}

// A next track of another sample format (another rate, one channel) is made ready in a
// stream of its own while the track before plays out, and starts as its last sample is
// heard: the change leaves at most 20 ms of silence, and goes as a gapless one does.
TEST_F(PlayerTest, ANextTrackOfAnotherFormatFollowsAlmostAtOnce)
{
    for (const QStringList &format :
         { QStringList { QStringLiteral("-r"), QStringLiteral("48000") },
           QStringList { QStringLiteral("-c"), QStringLiteral("1") } }) {
        SCOPED_TRACE(format.join(QLatin1Char(' ')).toStdString());
        QTemporaryDir dir;
        ASSERT_TRUE(makeHalves(dir, 2, format));
        FeedbackRecorder fb(player.get());
        const SoundReport sound = playAndGoOn(*player, dir, fb);
        EXPECT_NEAR(sound.soundSeconds, 4.0, 0.15) << sound;
        EXPECT_LE(sound.longestOwnHush, 0.020) << sound;
    }
}

// A pause in the last moments of a track whose next one waits in a stream of its own holds
// that one back too: every sample of both is heard, with the pause between them.
TEST_F(PlayerTest, APauseBeforeANextTrackOfAnotherFormatHoldsItBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(makeHalves(dir, 2, { QStringLiteral("-r"), QStringLiteral("48000") }));
    FeedbackRecorder fb(player.get());
    const SoundReport sound = playAndGoOn(*player, dir, fb, [&] {
        player->SetPauseState(1);
        spinFor(1000);
        player->SetPauseState(0);
    });
    EXPECT_NEAR(sound.soundSeconds, 4.0, 0.15) << sound;
    EXPECT_GE(sound.longestGap, 0.8) << sound;
}

// A next track that cannot play is not gone on to: the track ends as before, with the
// state 0, and the next PlayFile fails as it would anyway.
TEST_F(PlayerTest, ANextTrackThatCannotPlayIsNotGoneOnTo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile text(dir.filePath(QStringLiteral("text.mp3")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray(4096, 'x'));
    text.close();
    for (const QString &next : { text.fileName(), dir.filePath(QStringLiteral("missing.mp3")) }) {
        SCOPED_TRACE(next.toStdString());
        player->setNextTrackSource([&] { return next; });
        FeedbackRecorder fb(player.get());
        int ends = 0;
        fb.onValue = [&](int v) {
            if (v == 100 && ++ends == 1)
                player->PlayFile(next, 0, &fb);
        };
        player->PlayFile(fixture("cbr.mp3"), 90, &fb);
        ASSERT_TRUE(spinUntil([&] { return ends >= 1; }, 5000));
        const auto firstEnd =
            std::find(fb.values.begin(), fb.values.end(), 100) - fb.values.begin();
        EXPECT_EQ(fb.states[static_cast<std::size_t>(firstEnd)], 0);
        spinFor(200);
        player->StopPlayback();
    }
    player->setNextTrackSource({});
}

// Progress is the position being heard, not the decoder's, which runs seconds ahead: two
// seconds into a 20-second track it reads about 10 %, and a start at 50 % reads about 55 a
// second later. Both start while a track plays: a sink that was idle may hold the first
// sound of a stream back for as long as it had rendered silence ahead (up to two seconds on
// the test's null sink), and a stream's reported time runs unevenly meanwhile.
TEST_F(PlayerTest, ProgressFollowsWhatIsHeard)
{
    const Tones tones { { QStringLiteral("long"), 440, 20 } };
    ASSERT_TRUE(tones.made());
    const QString path = tones.filePath(QStringLiteral("long.mp3"));

    FeedbackRecorder warmUp(player.get());
    player->PlayFile(path, 0, &warmUp);
    spinFor(2500);

    FeedbackRecorder fb(player.get());
    player->PlayFile(path, 0, &fb);
    spinFor(2000);
    ASSERT_FALSE(fb.values.empty());
    EXPECT_GE(fb.values.back(), 9);
    EXPECT_LE(fb.values.back(), 11);

    FeedbackRecorder seek(player.get());
    player->PlayFile(path, 50, &seek);
    spinFor(1000);
    ASSERT_FALSE(seek.values.empty());
    EXPECT_EQ(seek.values.front(), 50);
    EXPECT_GE(seek.values.back(), 53);
    EXPECT_LE(seek.values.back(), 56);
    player->StopPlayback();
}
