#pragma once

#include "services/tracklengths.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace tarvelo {
struct AppContext;
}

namespace tarvelo::desktop {

// What a media-player remote (media keys, the lock screen, playerctl) sees of the player and
// may do with it, as the MPRIS root and player interfaces describe. The commands are the
// program's own; nothing here keeps state of its own beyond what it last reported.
//
// Properties are read from the program each time. A change, whichever way it came (a button,
// a hotkey, the schedule, the end of a track, a remote), is found by comparing with what was
// last reported, after each remote command and on each tick of the main window's timer, and
// is announced once with propertiesChanged.
class MprisPlayer : public QObject
{
    Q_OBJECT

public:
    explicit MprisPlayer(AppContext &ctx, QObject *parent = nullptr);

    // The MPRIS interfaces' names.
    static const QString kRootInterface;
    static const QString kPlayerInterface;

    // Root.
    void raise();
    void quit();

    // Player commands. They run from the event loop right after the call, so that a remote
    // gets its answer at once even when a command waits (a fade, the add dialog, the exit
    // question).
    void playPause();
    void play();  // only when not playing
    void pause(); // only when playing
    void stop();
    void next();
    void previous();
    // Moves the position by `offsetUs` microseconds, or to `positionUs` when `trackId` names
    // the current track. Both go through the progress slider's percentage, as a user's move
    // of it does.
    void seek(qint64 offsetUs);
    void setPosition(const QString &trackId, qint64 positionUs);
    // A file: URI adds its file as a drop of it does; other URIs are refused (false).
    bool openUri(const QString &uri);

    QString playbackStatus() const; // "Playing", "Paused" or "Stopped"
    QString loopStatus() const;     // "Track" in single-loop mode, "Playlist" otherwise
    void setLoopStatus(const QString &status);
    bool shuffle() const; // random mode
    void setShuffle(bool on);
    QVariantMap metadata() const;
    qint64 positionUs() const;
    double volume() const; // the volume bar's level, 0 silent to 1 loudest

    // The current track's object path; the "no track" path when the playlist is empty.
    QString trackId() const;
    // The length of the file in microseconds, 0 when it cannot be told or is not known yet:
    // it is found from the file's frames once per path, away from the GUI thread, and the
    // metadata is announced again once it is.
    qint64 lengthUs(const QString &path) const;

    // Compares the properties with those last reported and announces the changes now.
    void announceChanges();

signals:
    // The player interface's properties that changed, with their new values.
    void propertiesChanged(const QString &interfaceName, const QVariantMap &changed);
    // The position jumped to `positionUs` by a seek.
    void seeked(qint64 positionUs);

private:
    QVariantMap snapshot() const;
    template <typename F> void later(F command);

    AppContext &ctx_;
    QVariantMap reported_;
    mutable services::TrackLengths lengths_;
};

} // namespace tarvelo::desktop
