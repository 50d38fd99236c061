#pragma once

// What the system tests of the services observe from outside: the feedback values a target
// receives, recordings of the test sink's monitor, and the server's view through pactl.

#include "pactl.h"
#include "services/audioplayer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

namespace tarvelo::testing {

// A feedback target that writes down each value, when it came (ms since construction) and
// the player's state at that moment.
class FeedbackRecorder : public QObject
{
public:
    explicit FeedbackRecorder(services::AudioPlayer *player = nullptr)
        : player_(player)
    {
        clock_.start();
    }

    std::vector<int> values;
    std::vector<qint64> times;
    std::vector<int> states;
    std::function<void(int)> onValue;

    int count(int value) const;
    bool has(int value) const { return count(value) > 0; }

protected:
    bool event(QEvent *e) override;

private:
    services::AudioPlayer *player_;
    QElapsedTimer clock_;
};

// Runs the event loop until `done` holds or `timeoutMs` passes; returns `done()`.
bool spinUntil(const std::function<bool()> &done, int timeoutMs);
// Runs the event loop for `ms`.
void spinFor(int ms);

// What a recording holds, from 10 ms windows of the left channel.
struct SoundReport
{
    bool witnessed = false;  // the right channel held a witness tone (Recording::Witness)
    double seconds = 0;      // length of the recording
    double soundSeconds = 0; // windows louder than -40 dBFS
    double firstSound = -1;  // start of the first and end of the last loud window
    double lastSound = -1;
    double longestGap = 0; // longest silence between first and last sound
    double frequency = 0;  // from zero crossings in the loud windows
    // Longest run of samples below 1 % of full scale between the first and last sound: a
    // gap of a few milliseconds between two tones, which 10 ms windows would not show.
    double longestHush = 0;
    double hushAt = -1; // where that run begins
    // In a witnessed recording: the longest part of a hush of the left channel during which
    // the witness sounded, i.e. one of the sound's own, and the longest hush of the witness
    // itself, which silenced the whole sink. Without a witness every hush counts as the
    // sound's own.
    double longestOwnHush = 0;
    double ownHushAt = -1;
    double longestWitnessHush = 0;
};
SoundReport analyzeSound(const QByteArray &s16leStereo44100, bool witnessed = false);
std::ostream &operator<<(std::ostream &os, const SoundReport &r);

// Records the test sink's monitor (parec, raw 44.1 kHz stereo) from construction until
// stop().
//
// While no stream plays, the null sink's monitor delivers nothing: a pause would vanish from
// the recording instead of showing as silence. A stream of zeros keeps the sink running for
// the recording's length; it adds nothing to what is heard.
//
// With Witness::RightChannelTone that stream is a steady 1 kHz tone on the right channel
// instead, for up to a minute, and the left channel holds the other streams alone. A hush
// heard in both channels at once is the sound server's: it silenced the whole sink for a
// moment, as PipeWire does when its graph misses a cycle on a loaded machine. A hush in the
// left channel alone belongs to the sound being recorded.
class Recording
{
public:
    enum class Witness { None, RightChannelTone };
    explicit Recording(Witness witness = Witness::None);
    ~Recording();
    bool started() const { return started_; }
    SoundReport stop();

private:
    std::unique_ptr<QProcess> keepAlive_;
    std::unique_ptr<QProcess> parec_;
    QString file_;
    QString witnessFile_;
    bool started_ = false;
};

// Follows the default sink's level and the services' streams through the server's change
// notifications, and writes down each state it reads, in the order the server went through
// them. Polling with pactl takes tens of milliseconds a look, more under load, and can miss a
// level held for a tenth of a second; this reads each change within a round trip of it.
class SinkWatch
{
public:
    struct State
    {
        qint64 ms = 0;    // when it was read, since the epoch
        int volume = -1;  // the default sink's first channel, raw; -1 before the first read
        int streams = 0;  // sink inputs of application "Tarvelo"
        int uncorked = 0; // of those, the ones not corked
    };

    SinkWatch();
    ~SinkWatch();
    SinkWatch(const SinkWatch &) = delete;
    SinkWatch &operator=(const SinkWatch &) = delete;

    // False when the server could not be reached or would not subscribe.
    bool started() const { return started_; }
    std::vector<State> states() const;
    // Asks the server now, on the watch's own connection, how many streams of the services it
    // has; -1 when it does not answer.
    int streamsNow();

    // The services' streams there were, by the server's own order of events, at a mark made
    // now: a connection of the test's own that opens after everything the caller has done so
    // far, which the server reports after every change it made before. A change the caller
    // waited for is then counted, however late the server's notifications of it come; what
    // came after the mark is not. -1 when the mark's event did not come within `timeoutMs`.
    int streamsAtMark(int timeoutMs = 3000);

    // Whether, by the server's order of events after the watch began, the default sink
    // changed before any stream of the services did: a stream let go only once the sink's
    // level has been written shows its change after the sink's. False when neither came.
    bool sinkChangedBeforeTheStreams() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool started_ = false;
};
std::ostream &operator<<(std::ostream &os, const std::vector<SinkWatch::State> &states);

// Makes `dir`/`name`.mp3: a sine of `hz` for `seconds`, 44.1 kHz stereo, 128 kbit/s CBR
// (sox and lame). False when either tool fails.
bool makeToneMp3(const QString &dir, const QString &name, int hz, int seconds);
// A sine of `hz` for `seconds`, made as `name`.mp3.
struct Tone
{
    QString name;
    int hz = 440;
    int seconds = 20;
};

// Tones made for a test in a temporary folder of its own (makeToneMp3), removed with it.
class Tones
{
public:
    explicit Tones(std::initializer_list<Tone> tones);

    // Whether the folder and every tone in it were made.
    bool made() const { return made_; }
    QString path() const { return dir_.path(); }
    QString filePath(const QString &name) const { return dir_.filePath(name); }
    // The tones' files, in the order given.
    QStringList files() const;
    // Their names as a file dialog takes several at once: "\"low.mp3\" \"high.mp3\"".
    QString quotedNames() const;

private:
    QTemporaryDir dir_;
    QStringList names_;
    bool made_ = false;
};

// Makes `dir`/`first`.mp3 and `dir`/`second`.mp3: one sine of `hz` for twice `seconds`, cut
// in two halves before encoding, as tracks cut from one recording are. `secondFormat` are sox
// output options for the second half (e.g. "-r", "48000"), to give it another format.
bool makeSplitToneMp3s(const QString &dir, const QString &first, const QString &second, int hz,
                       int seconds, const QStringList &secondFormat = {});

} // namespace tarvelo::testing
