#include "playback/feedback.h"

#include "playback/transport.h"
#include "services/audioplayer.h"
#include "state/context.h"
#include "state/sharedstate.h"
#include "ui/mainwindow.h"
#include "ui/playlistbox.h"
#include "ui/progressslider.h"

#include <QAction>

namespace tarvelo::playback {

namespace {

constexpr int kEndOfTrack = 100;

// Whether the end that just came means nothing left in the playlist can play.
bool endStopsPlayback(AppContext &ctx)
{
    SkipGuard &g = ctx.skipGuard;
    if (!g.startedFromBeginning || g.progressed) {
        g.trackPlayed();
        return false;
    }
    ++g.failuresInARow;
    g.failedTracks.insert(ctx.state.currentIndex);
    const int size = static_cast<int>(ctx.state.playlist.size());
    if (size == 0)
        return false;
    if (ctx.window.随机播放->isChecked()) {
        for (int i = 1; i <= size; ++i) {
            if (!g.failedTracks.contains(i))
                return false;
        }
        return true;
    }
    return g.failuresInARow >= size;
}

} // namespace

void dispatchFeedback(AppContext &ctx, int value)
{
    if (value < kEndOfTrack) {
        ctx.window.滑块条_播放进度->setPosition(value);
        // The first value may come as soon as the file is open; only a later percentage
        // shows that the track really decodes and plays.
        if (value > 0) {
            ctx.skipGuard.progressed = true;
            ctx.skipGuard.trackPlayed();
        }
        return;
    }
    if (value == kEndOfTrack) {
        ctx.window.滑块条_播放进度->setPosition(kEndOfTrack);
        if (endStopsPlayback(ctx))
            stopCommand(ctx);
        else
            nextCommand(ctx);
        return;
    }
    ctx.shell.runHotkey(ctx, value);
}

void seekToSlider(AppContext &ctx)
{
    if (ctx.window.列表框->rowCount() == 0)
        return;
    if (ctx.player.GetPlayState() != 1)
        return;
    startCurrentTrack(ctx, ctx.window.滑块条_播放进度->position());
    // The file went away while it played: say so instead of claiming it still plays.
    if (ctx.player.GetPlayState() == 0)
        showStoppedTexts(ctx);
}

} // namespace tarvelo::playback
