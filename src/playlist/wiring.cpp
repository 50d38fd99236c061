#include "playlist/wiring.h"

#include "playback/transport.h"
#include "playlist/addtracks.h"
#include "playlist/removetracks.h"
#include "state/context.h"
#include "ui/mainwindow.h"
#include "ui/playlistbox.h"

#include <QAction>
#include <QMenu>

namespace tarvelo::playlist {

namespace {

// Delete, Space and Enter act on the selected row; with no rows or no selection they do
// nothing.
void listKeyPressed(AppContext &ctx, int key)
{
    const ui::PlaylistBox &box = *ctx.window.列表框;
    if (box.rowCount() == 0 || box.selection() == -1)
        return;
    switch (key) {
    case Qt::Key_Delete:
        removeTrackCommand(ctx);
        break;
    case Qt::Key_Space:
        playback::playPauseCommand(ctx);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        playback::playSelectedCommand(ctx);
        break;
    default:
        break;
    }
}

// The menu's top-left corner goes 3 pixels right of and below the pointer's tip.
void openListMenu(AppContext &ctx, const QPoint &pointer)
{
    ctx.window.菜单_列表右键->popup(pointer + QPoint(3, 3));
}

} // namespace

void connectPlaylistInput(AppContext &ctx)
{
    ui::MainWindow &w = ctx.window;
    // A press on the empty list is the quickest way to the add dialog.
    QObject::connect(w.列表框, &ui::PlaylistBox::leftButtonPressed, w.列表框, [&ctx] {
        if (ctx.window.列表框->rowCount() == 0)
            addTracksCommand(ctx);
    });
    QObject::connect(w.列表框, &ui::PlaylistBox::keyPressed, w.列表框,
                     [&ctx](int key) { listKeyPressed(ctx, key); });
    QObject::connect(w.列表框, &ui::PlaylistBox::rightButtonReleased, w.列表框,
                     [&ctx](const QPoint &pointer) { openListMenu(ctx, pointer); });
    QObject::connect(w.添加列表, &QAction::triggered, w.列表框, [&ctx] { addTracksCommand(ctx); });
    QObject::connect(w.移除列表, &QAction::triggered, w.列表框,
                     [&ctx] { removeTrackCommand(ctx); });
    QObject::connect(w.重置列表, &QAction::triggered, w.列表框,
                     [&ctx] { resetPlaylistCommand(ctx); });
}

} // namespace tarvelo::playlist
