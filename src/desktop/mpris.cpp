/*
 * Exposes the player to MPRIS remotes by reading its state straight from AppContext. The play
 * state comes from the audio player, loop and shuffle from 单曲循环 and 随机播放, the position from the
 * 滑块条_播放进度 percentage, and the volume from the 纵向滚动条_音量 bar. Remote commands are queued through
 * later(), which runs the program's own playback command and then announceChanges().
 * announceChanges() compares a snapshot of five properties with reported_ and emits only what
 * differs. That same comparison also catches changes made elsewhere, on each 时钟_音量 tick and
 * whenever a track length is found.
 */
#include "desktop/mpris.h"

#include "desktop/traymenu.h"
#include "playback/feedback.h"
#include "playback/transport.h"
#include "playlist/addtracks.h"
#include "playlist/playlist.h"
#include "services/audioplayer.h"
#include "services/filename.h"
#include "state/context.h"
#include "state/sharedstate.h"
#include "ui/mainwindow.h"
#include "ui/progressslider.h"

#include <QAction>
#include <QDBusObjectPath>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace tarvelo::desktop {

// kPlayerInterface is also the interface named in every propertiesChanged emission.
const QString MprisPlayer::kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString MprisPlayer::kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

namespace {

// When the length of a file cannot be told, a percent of the slider counts as one second.
constexpr qint64 kUsPerPercentUnknown = 1'000'000;

// The path MPRIS reserves for "no current track"; metadata() then carries only this id.
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

} // namespace

MprisPlayer::MprisPlayer(AppContext &ctx, QObject *parent)
    : QObject(parent)
    , ctx_(ctx)
{
    // Seeding reported_ with the state at construction makes the first announceChanges() report
    // only later changes, not every property.
    reported_ = snapshot();
    // A length found after the metadata was last reported changes the metadata.
    connect(&lengths_, &services::TrackLengths::found, this, [this] { announceChanges(); });
    // Changes a remote makes are announced at once; the rest (buttons, hotkeys, the
    // schedule, the end of a track) are caught on each tick of the main window's timer,
    // within a second as a panel's display needs. Riding on that tick, after the volume
    // display it refreshes, wakes an idle program no more often than its own clock does.
    connect(ctx_.window.时钟_音量, &QTimer::timeout, this, &MprisPlayer::announceChanges);
}

// A zero-delay single shot lets the D-Bus method return before the command runs. The command then
// runs before announceChanges(), so its own effect is in the comparison. Because this object is
// the timer's context, the lambda is dropped if the object is destroyed first.
template <typename F> void MprisPlayer::later(F command)
{
    QTimer::singleShot(0, this, [this, command] {
        command();
        announceChanges();
    });
}

void MprisPlayer::raise()
{
    desktop::showMainWindow(ctx_);
}

void MprisPlayer::quit()
{
    // As the tray's exit does: the same question, and the same end.
    later([this] { ctx_.window.托盘_退出->trigger(); });
}

void MprisPlayer::playPause()
{
    later([this] { playback::playPauseCommand(ctx_); });
}

void MprisPlayer::play()
{
    later([this] {
        // playPauseCommand is a toggle, so play() toggles only when the state is not 1 (playing);
        // a paused (-1) or stopped player starts.
        if (ctx_.player.GetPlayState() != 1)
            playback::playPauseCommand(ctx_);
    });
}

void MprisPlayer::pause()
{
    later([this] {
        // Only a playing player (state 1) is toggled; a paused or stopped one is left as it is.
        if (ctx_.player.GetPlayState() == 1)
            playback::playPauseCommand(ctx_);
    });
}

void MprisPlayer::stop()
{
    later([this] { playback::stopCommand(ctx_); });
}

void MprisPlayer::next()
{
    later([this] { playback::nextCommand(ctx_); });
}

void MprisPlayer::previous()
{
    later([this] { playback::previousCommand(ctx_); });
}

namespace {

// Turns a microsecond position into the slider's whole percent. With a known length, 50,000,000 of
// 200,000,000 gives 25. With length 0 each second counts as one percent, so 30,000,000 gives 30.
// The result is clamped to 0..100 and then truncated, so 99.9 becomes 99.
int percentOf(qint64 positionUs, qint64 lengthUs)
{
    const double percent = lengthUs > 0 ? positionUs * 100.0 / static_cast<double>(lengthUs)
                                        : positionUs / static_cast<double>(kUsPerPercentUnknown);
    return static_cast<int>(std::clamp(percent, 0.0, 100.0));
}

} // namespace

void MprisPlayer::seek(qint64 offsetUs)
{
    later([this, offsetUs] {
        // currentIndex is 1-based, hence the - 1 when looking up the current path.
        if (ctx_.state.playlist.isEmpty())
            return;
        const qint64 length =
            lengths_.lengthNow(ctx_.state.playlist.value(ctx_.state.currentIndex - 1));
        // The target is relative to the position read back from the slider. For example, at 25% of
        // a 200 s track, +10 s is 60/200, which gives 30%.
        const int percent = percentOf(positionUs() + offsetUs, length);
        ctx_.window.滑块条_播放进度->setPosition(percent);
        playback::seekToSlider(ctx_);
        // Reports where the slider landed, not what was asked. In that example it reports
        // 60,000,000, but +1 s gives 25.5%, truncated to 25%, and reports 50,000,000 again.
        emit seeked(positionUs());
    });
}

void MprisPlayer::setPosition(const QString &trackId, qint64 positionUs)
{
    later([this, trackId, positionUs] {
        // A trackId that no longer names the current track, or a negative position, is ignored.
        if (trackId != this->trackId() || positionUs < 0)
            return;
        const qint64 length =
            lengths_.lengthNow(ctx_.state.playlist.value(ctx_.state.currentIndex - 1));
        // A position past a known length is ignored. With the length unknown (0), any position is
        // taken and percentOf caps it at 100 seconds' worth.
        if (length > 0 && positionUs > length)
            return;
        ctx_.window.滑块条_播放进度->setPosition(percentOf(positionUs, length));
        playback::seekToSlider(ctx_);
        emit seeked(this->positionUs());
    });
}

bool MprisPlayer::openUri(const QString &uri)
{
    const QUrl url(uri);
    // Only valid local file URLs are accepted, the one scheme RootAdaptor advertises.
    if (!url.isValid() || !url.isLocalFile())
        return false;
    playlist::openFiles(ctx_, { services::fileNameFromUrl(url) });
    // Unlike the commands, this runs openFiles inline rather than through later(), and announces
    // right after it.
    announceChanges();
    return true;
}

QString MprisPlayer::playbackStatus() const
{
    // Maps the audio player's state code: 1 is playing, -1 is paused, and anything else is
    // stopped.
    switch (ctx_.player.GetPlayState()) {
    case 1:
        return QStringLiteral("Playing");
    case -1:
        return QStringLiteral("Paused");
    default:
        return QStringLiteral("Stopped");
    }
}

QString MprisPlayer::loopStatus() const
{
    return ctx_.window.单曲循环->isChecked() ? QStringLiteral("Track") : QStringLiteral("Playlist");
}

void MprisPlayer::setLoopStatus(const QString &status)
{
    // The player has no mode that ends after the last track: "None" changes nothing, and
    // the reported status stays what it is.
    const bool single = ctx_.window.单曲循环->isChecked();
    // toggleSingleLoop flips the mode, so it is called only when the requested mode differs; any
    // other string toggles nothing.
    if ((status == QLatin1String("Track") && !single) ||
        (status == QLatin1String("Playlist") && single))
        playback::toggleSingleLoop(ctx_);
    // Announces even when nothing was toggled; the comparison then finds no change and emits
    // nothing.
    announceChanges();
}

bool MprisPlayer::shuffle() const
{
    return ctx_.window.随机播放->isChecked();
}

void MprisPlayer::setShuffle(bool on)
{
    if (on != shuffle())
        playback::toggleRandom(ctx_);
    announceChanges();
}

QString MprisPlayer::trackId() const
{
    const QStringList &list = ctx_.state.playlist;
    const int index = ctx_.state.currentIndex;
    if (index < 1 || index > list.size())
        return kNoTrack;
    // The path carries the 1-based index, so currentIndex 3 gives ".../track/3", and the same file
    // at another index gets another id.
    return QStringLiteral("/io/github/tarvelo/tarvelo/track/%1").arg(index);
}

QVariantMap MprisPlayer::metadata() const
{
    QVariantMap m;
    const QString id = trackId();
    m.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(id)));
    if (id == kNoTrack)
        return m;
    // id is not kNoTrack here, so currentIndex - 1 lies within the list.
    const QString path = ctx_.state.playlist.at(ctx_.state.currentIndex - 1);
    m.insert(QStringLiteral("xesam:title"), playlist::displayName(path));
    m.insert(QStringLiteral("xesam:url"), services::fileUrl(path).toString(QUrl::FullyEncoded));
    // mpris:length is left out until the length is known; once it is found, the Metadata change
    // shows up in the next comparison.
    if (const qint64 length = lengthUs(path); length > 0)
        m.insert(QStringLiteral("mpris:length"), length);
    return m;
}

qint64 MprisPlayer::positionUs() const
{
    const int percent = ctx_.window.滑块条_播放进度->position();
    const QStringList &list = ctx_.state.playlist;
    const int index = ctx_.state.currentIndex;
    const qint64 length = index >= 1 && index <= list.size() ? lengthUs(list.at(index - 1)) : 0;
    // This is the inverse of percentOf. 25% of a 200,000,000 us track gives 50,000,000; with
    // length 0, 30% gives 30,000,000. The resolution is one percent of the track.
    return length > 0 ? length * percent / 100 : percent * kUsPerPercentUnknown;
}

double MprisPlayer::volume() const
{
    const QScrollBar *bar = ctx_.window.纵向滚动条_音量;
    const int span = bar->maximum() - bar->minimum();
    // The bar's minimum is loudest: with a range of 0..100, a value of 25 gives 0.75 and the
    // maximum gives 0. A zero span reads as 0.
    return span > 0 ? (bar->maximum() - bar->value()) / static_cast<double>(span) : 0.0;
}

qint64 MprisPlayer::lengthUs(const QString &path) const
{
    // An unknown or not-yet-found length reads as 0, which every caller here treats as unknown.
    return lengths_.lookup(path).value_or(0);
}

QVariantMap MprisPlayer::snapshot() const
{
    // These are the properties announceChanges() compares. Position is not among them, so it is
    // never announced; jumps reach remotes through seeked.
    return {
        { QStringLiteral("PlaybackStatus"), playbackStatus() },
        { QStringLiteral("LoopStatus"), loopStatus() },
        { QStringLiteral("Shuffle"), shuffle() },
        { QStringLiteral("Metadata"), metadata() },
        { QStringLiteral("Volume"), volume() },
    };
}

void MprisPlayer::announceChanges()
{
    const QVariantMap now = snapshot();
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        // A key missing from reported_ yields an invalid QVariant, which differs from any real
        // value, so a new key counts as changed.
        if (reported_.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    }
    // reported_ is replaced before emitting, so a slot that calls announceChanges() again sees
    // nothing new.
    reported_ = now;
    if (!changed.isEmpty())
        emit propertiesChanged(kPlayerInterface, changed);
}

} // namespace tarvelo::desktop
