#include "playlist/removetracks.h"

#include "playback/transport.h"
#include "playlist/addtracks.h"
#include "playlist/playlist.h"
#include "services/audioplayer.h"
#include "state/context.h"
#include "state/sharedstate.h"
#include "ui/dialogs.h"
#include "ui/mainwindow.h"
#include "ui/playlistbox.h"
#include "ui/progressslider.h"

#include <QPushButton>

namespace tarvelo::playlist {

void removeTrackCommand(AppContext &ctx)
{
    const int selection = ctx.window.列表框->selection();
    if (selection == -1)
        return;
    QStringList &playlist = ctx.state.playlist;
    const int r = selection + 1;
    // The rows are a view of the playlist as last drawn; a row without a track behind it
    // (the list not yet redrawn after a change) removes nothing.
    if (r > playlist.size())
        return;
    playlist.removeAt(r - 1);
    // Failures counted by playlist position no longer name the same tracks.
    ctx.skipGuard = SkipGuard {};

    if (playlist.isEmpty()) {
        playback::stopCommand(ctx);
        addTracksCommand(ctx);
        rebuildList(ctx);
        return;
    }

    const int c = ctx.state.currentIndex;
    const int n = static_cast<int>(playlist.size());
    if (r < c) {
        ctx.state.currentIndex = c - 1;
        rebuildList(ctx);
    } else if (r == c) {
        const bool playing = ctx.player.GetPlayState() == 1;
        if (c == n + 1)
            ctx.state.currentIndex = n;
        playback::stopCommand(ctx);
        if (playing) {
            // The stop put the slider at 0: the new current track starts from its beginning.
            playback::playPauseCommand(ctx);
        } else {
            rebuildList(ctx);
        }
    } else {
        rebuildList(ctx);
    }
    ctx.window.列表框->setSelection(r - 1);
}

void resetPlaylistCommand(AppContext &ctx)
{
    if (ctx.window.列表框->rowCount() > 0 &&
        !ctx.dialogs.askOkCancel(QStringLiteral("真的要重置播放列表吗?\r\n这将清空现有播放列表!"),
                                 QStringLiteral("确认重置播放列表")))
        return;
    ctx.player.StopPlayback();
    ctx.window.列表框->clearRows();
    ctx.window.setPlayCaption(QStringLiteral("播放"));
    ctx.window.滑块条_播放进度->setPosition(0);
    ctx.state.currentIndex = 1;
    ctx.state.playlist.clear();
    ctx.skipGuard = SkipGuard {};
    addTracksCommand(ctx);
}

} // namespace tarvelo::playlist
