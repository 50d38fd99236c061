#include "playback/transport.h"

#include "playback/random.h"
#include "playlist/addtracks.h"
#include "playlist/playlist.h"
#include "services/audioplayer.h"
#include "services/mixer.h"
#include "state/context.h"
#include "state/sharedstate.h"
#include "ui/balloontip.h"
#include "ui/feedbacklabel.h"
#include "ui/mainwindow.h"
#include "ui/playlistbox.h"
#include "ui/progressslider.h"
#include "volume/fades.h"

#include <QAction>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

#include <optional>
#include <utility>

namespace tarvelo::playback {

namespace {

const QString kCaptionPlay = QStringLiteral("播放");
const QString kCaptionPause = QStringLiteral("暂停");
const QString kCaptionResume = QStringLiteral("继续");

int playlistSize(const AppContext &ctx)
{
    return static_cast<int>(ctx.state.playlist.size());
}

bool currentIsValid(const AppContext &ctx)
{
    return ctx.state.currentIndex >= 1 && ctx.state.currentIndex <= playlistSize(ctx);
}

// Empty when currentIndex designates no entry: the player then gets an empty path, which
// only discards the current player.
QString currentPath(const AppContext &ctx)
{
    return currentIsValid(ctx) ? ctx.state.playlist.at(ctx.state.currentIndex - 1) : QString();
}

void setCaption(AppContext &ctx, const QString &caption)
{
    ctx.window.setPlayCaption(caption);
}

void setTipWithName(AppContext &ctx, const QString &prefix)
{
    ctx.shell.setTrayTip(prefix + currentName(ctx));
}

bool listIsEmpty(const AppContext &ctx)
{
    return ctx.window.列表框->rowCount() == 0;
}

// The list still shows a removed track's row while the add dialog of a playlist that has
// just been emptied waits. A hotkey or the schedule may run a command meanwhile: with no
// track behind the rows it plays nothing and leaves the current track where it is.
bool nothingBehindTheRows(const AppContext &ctx)
{
    return ctx.state.playlist.isEmpty();
}

// What play/pause, next and previous do first: the focus goes to the list; an empty list
// opens the add dialog instead of the command, and rows without tracks behind them do
// nothing. Otherwise the list is rebuilt and the command goes on (true).
bool readyToPlay(AppContext &ctx)
{
    focusList(ctx);
    if (listIsEmpty(ctx)) {
        playlist::addTracksCommand(ctx);
        return false;
    }
    if (nothingBehindTheRows(ctx))
        return false;
    playlist::rebuildList(ctx);
    return true;
}

// Starts the current track from its beginning and shows what came of it: the playing texts
// and the balloon, or the stopped texts when the file could not be opened.
void playCurrentFromStart(AppContext &ctx)
{
    startCurrentTrack(ctx, 0);
    if (ctx.player.GetPlayState() == 0) {
        showStoppedTexts(ctx);
        return;
    }
    setCaption(ctx, kCaptionPause);
    announceTrack(ctx);
}

// The position that follows the current one by the play mode: random, single loop or the
// next in order (after the last comes the first).
int followingIndex(AppContext &ctx)
{
    const int size = playlistSize(ctx);
    if (ctx.window.随机播放->isChecked())
        return size > 0 ? 1 + ctx.random.next() % size : ctx.state.currentIndex;
    if (ctx.window.单曲循环->isChecked())
        return ctx.state.currentIndex;
    return ctx.state.currentIndex + 1 > size ? 1 : ctx.state.currentIndex + 1;
}

// The position picked ahead, if it still stands; the pick is used up either way.
std::optional<int> takeNextPick(AppContext &ctx)
{
    const std::optional<NextPick> pick = std::exchange(ctx.nextPick, std::nullopt);
    if (!pick || pick->random != ctx.window.随机播放->isChecked() ||
        pick->singleLoop != ctx.window.单曲循环->isChecked() || pick->index < 1 ||
        pick->index > playlistSize(ctx) || ctx.state.playlist.at(pick->index - 1) != pick->path)
        return std::nullopt;
    return pick->index;
}

} // namespace

QString chooseNextTrack(AppContext &ctx)
{
    ctx.nextPick.reset();
    if (listIsEmpty(ctx) || nothingBehindTheRows(ctx))
        return {};
    NextPick pick;
    pick.index = followingIndex(ctx);
    if (pick.index < 1 || pick.index > playlistSize(ctx))
        return {};
    pick.path = ctx.state.playlist.at(pick.index - 1);
    pick.random = ctx.window.随机播放->isChecked();
    pick.singleLoop = ctx.window.单曲循环->isChecked();
    ctx.nextPick = pick;
    return pick.path;
}

QString currentName(const AppContext &ctx)
{
    return playlist::displayName(currentPath(ctx));
}

void focusList(AppContext &ctx)
{
    ctx.window.列表框->setFocus(Qt::OtherFocusReason);
}

void selectCurrentTrack(AppContext &ctx)
{
    ctx.window.列表框->setSelection(ctx.state.currentIndex - 1);
}

void showTrackBalloon(AppContext &ctx)
{
    // The top centre of the primary screen, which need not begin at the desktop's left edge
    // or top: another monitor may lie left of it or above it.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect();
    // An empty name shows no balloon and takes down the previous track's.
    ctx.window.气球提示框->showMessage(currentName(ctx),
                                       QPoint(area.left() + area.width() / 2, area.top()));
}

void announceTrack(AppContext &ctx)
{
    setTipWithName(ctx, QStringLiteral("播放中:"));
    showTrackBalloon(ctx);
}

void showStoppedTexts(AppContext &ctx)
{
    setCaption(ctx, kCaptionPlay);
    setTipWithName(ctx, QStringLiteral("停止中:"));
}

void startCurrentTrack(AppContext &ctx, int start)
{
    // A pick made for the track before no longer follows anything.
    ctx.nextPick.reset();
    ctx.skipGuard.startedFromBeginning = start == 0;
    ctx.skipGuard.progressed = false;
    ctx.player.PlayFile(currentPath(ctx), start, ctx.window.标签_反馈事件);
}

void playPauseCommand(AppContext &ctx)
{
    if (!readyToPlay(ctx))
        return;
    switch (ctx.player.GetPlayState()) {
    case 1:
        setCaption(ctx, kCaptionResume);
        volume::fadeOutVolume(ctx);
        ctx.player.SetPauseState(1);
        // Paused, the system is back at its level from before the fade.
        volume::putSavedLevelBack(ctx);
        setTipWithName(ctx, QStringLiteral("暂停中:"));
        break;
    case -1:
        setCaption(ctx, kCaptionPause);
        // Without a level to come back to (none could ever be read) the volume is left as
        // it is: silenced, it would stay silent.
        if (ctx.levelSaved) {
            ctx.mixer.SetVolume(0, 0);
            // The mixer's writes travel apart from the player's: the stream is let go only
            // once the silence is in effect. A server that stands still holds this no longer.
            ctx.mixer.waitForWrites(std::chrono::milliseconds(150));
        }
        ctx.player.SetPauseState(0);
        volume::fadeInVolume(ctx);
        setTipWithName(ctx, QStringLiteral("播放中:"));
        break;
    case 0:
        // The slider's stored position: 1 before anything reached it, 0 after a stop, or
        // where the user left it while stopped.
        startCurrentTrack(ctx, ctx.window.滑块条_播放进度->position());
        if (ctx.player.GetPlayState() == 0) {
            showStoppedTexts(ctx);
        } else {
            setCaption(ctx, kCaptionPause);
            announceTrack(ctx);
        }
        break;
    default:
        break;
    }
    selectCurrentTrack(ctx);
}

void nextCommand(AppContext &ctx)
{
    if (!readyToPlay(ctx))
        return;
    const std::optional<int> picked = takeNextPick(ctx);
    ctx.state.currentIndex = picked ? *picked : followingIndex(ctx);
    playCurrentFromStart(ctx);
    selectCurrentTrack(ctx);
}

void previousCommand(AppContext &ctx)
{
    if (!readyToPlay(ctx))
        return;
    ctx.state.currentIndex -= 1;
    if (ctx.state.currentIndex == 0)
        ctx.state.currentIndex = playlistSize(ctx);
    playCurrentFromStart(ctx);
    selectCurrentTrack(ctx);
}

void stopCommand(AppContext &ctx)
{
    focusList(ctx);
    ctx.player.StopPlayback();
    ctx.nextPick.reset();
    ctx.window.滑块条_播放进度->setPosition(0);
    // A stop ends any run of failed tracks: the next start tries the whole list again.
    ctx.skipGuard = SkipGuard {};
    if (ctx.state.playlist.isEmpty()) {
        setCaption(ctx, kCaptionPlay);
        ctx.shell.setTrayTip(QStringLiteral("Tarvelo"));
        return;
    }
    showStoppedTexts(ctx);
}

void playSelectedCommand(AppContext &ctx)
{
    const int s = ctx.window.列表框->selection();
    if (s == -1 || s >= playlistSize(ctx))
        return;
    ctx.state.currentIndex = s + 1;
    playCurrentFromStart(ctx);
}

namespace {

void toggleExclusive(QAction *item, QAction *other)
{
    item->setChecked(!item->isChecked());
    if (item->isChecked())
        other->setChecked(false);
}

} // namespace

void toggleRandom(AppContext &ctx)
{
    toggleExclusive(ctx.window.随机播放, ctx.window.单曲循环);
}

void toggleSingleLoop(AppContext &ctx)
{
    toggleExclusive(ctx.window.单曲循环, ctx.window.随机播放);
}

} // namespace tarvelo::playback
