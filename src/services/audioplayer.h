#pragma once

#include <QString>

#include <functional>

class QObject;

namespace tarvelo::services {

// The audio playback service: plays one MP3 file at a time and reports its progress.
// All calls come from the GUI thread.
//
// Feedback values reach `target` as FeedbackEvent through the GUI thread's event queue, in
// the order sent, and only while the target still exists:
//   - progress p = frame being heard * 100 / totalFrames, clamped to 0..99, sent only when
//     it changes; the first value is always sent (a start at 40 % sends 40 first). The
//     position is the one being heard, not the decoder's, which runs seconds ahead;
//   - 100 exactly once, after the last sample has been played out or after a decoding error
//     ended the track, or, when the player has gone on to the next track by itself (below),
//     as that track's first sample is heard. A stopped or replaced player never sends it,
//     and values of its that were still queued are dropped.
// The state turns 0 at the end of a track when the 100 is delivered, just before the target
// receives it: until then the track counts as playing. After a 100 for a track that the
// player went on from, the state stays 1.
//
// Going on without a gap: when a track has been decoded to its end and plays out its last
// seconds, the player asks the next-track source (on the GUI thread) which track follows.
// When that track opens, decodes and has the same sample format, its first sample follows
// the last one of the track before in the same stream. Its 100 comes as described above;
// a PlayFile of that path from 0 right after it takes the running track over instead of
// starting it again, and its progress goes to the target from then on.
class AudioPlayer
{
public:
    virtual ~AudioPlayer() = default;

    // Discards the current player first, as StopPlayback does. An empty path ends the call
    // there. Otherwise a new player plays the file once, from `start` percent of its MPEG
    // frames (clamped to 0..100). The state is 1 on return unless the file failed to open
    // (missing, unreadable, no sound server): then it is 0 and no value is ever sent.
    // Never waits for a sound server: one that takes the connection but has not answered yet
    // (it is starting, or stands still) is waited for by the player's own threads, and the
    // track is heard once it answers; a connection that then fails, like the server going
    // away during the track, ends it as a decoding error does.
    virtual void PlayFile(const QString &path, int start, QObject *target) = 0;

    // 1 pauses a playing player (state -1); 0 resumes a paused one (state 1). Any other
    // combination does nothing.
    virtual void SetPauseState(int flag) = 0;

    // Discards the current player: its sound stops at once and it sends nothing more.
    // Returns after the player's threads have ended.
    virtual void StopPlayback() = 0;

    // 1 playing, -1 paused, 0 otherwise (no player, stopped, finished, failed to open).
    virtual int GetPlayState() = 0;

    // Names the track that follows the current one when it ends by itself; called on the GUI
    // thread, at most once per track end. An empty path: none follows without a gap. A
    // player that never goes on by itself may ignore it.
    virtual void setNextTrackSource(std::function<QString()> source) { (void)source; }
};

} // namespace tarvelo::services
