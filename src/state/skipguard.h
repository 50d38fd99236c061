#pragma once

#include <QSet>

namespace tarvelo {

// Watches for tracks that end before they play: files that open but do not decode end at
// once with 100. Without a limit, a playlist of such files would be skipped through forever.
// A track counts as failed when it was started from its beginning and its end arrived
// before any progress. Playback stops at the end of a failed track only when nothing left
// in the playlist could play:
// - in random mode, when every track of the playlist (by its position) has failed since the
//   last track that played, however the picks fell, repeats included;
// - in sequential and single-loop mode, when as many tracks as the playlist holds have
//   failed in a row: in sequential mode that is every track once, in single-loop mode the
//   one track that many times.
struct SkipGuard
{
    // Failed tracks in a row since the last track that played.
    int failuresInARow = 0;
    // The playlist positions (1-based) of the tracks that failed since the last track that
    // played.
    QSet<int> failedTracks;
    // Whether the track now loaded was started from 0 %: only such a track can fail. A track
    // started elsewhere (a seek, a start from the slider) may well end at once.
    bool startedFromBeginning = false;
    // Whether the track now loaded has sent progress past its first value.
    bool progressed = false;

    // A track played: every failure so far is forgiven.
    void trackPlayed()
    {
        failuresInARow = 0;
        failedTracks.clear();
    }
};

} // namespace tarvelo
