/*
 * Two D-Bus adaptors attached to a holder object, each forwarding its interface's properties and
 * methods to one MprisPlayer held by reference, so the player must outlive them. Every Can*
 * property is constant and reads true, and Rate, MinimumRate and MaximumRate all read 1.0. Writes
 * to Rate and Volume are accepted and dropped. Seeked is relayed from the player's seeked signal.
 */
#pragma once

#include "desktop/mpris.h"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

namespace tarvelo::desktop {

// The MPRIS interfaces on the session bus, each a thin adaptor over the MprisPlayer, which
// holds what the properties say and runs the commands.

// org.mpris.MediaPlayer2
class RootAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ yes)
    Q_PROPERTY(bool CanRaise READ yes)
    Q_PROPERTY(bool HasTrackList READ no)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ uriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ mimeTypes)

public:
    // QDBusAbstractAdaptor takes holder as its parent, so the adaptor is destroyed with the
    // holder.
    RootAdaptor(QObject *holder, MprisPlayer &player)
        : QDBusAbstractAdaptor(holder)
        , player_(player)
    {}

    bool yes() const { return true; }
    bool no() const { return false; }
    QString identity() const { return QStringLiteral("Tarvelo"); }
    QString desktopEntry() const { return QStringLiteral("tarvelo"); }
    // "file" is the only scheme openUri accepts.
    QStringList uriSchemes() const { return { QStringLiteral("file") }; }
    QStringList mimeTypes() const { return { QStringLiteral("audio/mpeg") }; }

public slots:
    void Raise() { player_.raise(); }
    void Quit() { player_.quit(); }

private:
    MprisPlayer &player_;
};

// org.mpris.MediaPlayer2.Player
class PlayerAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QString LoopStatus READ loopStatus WRITE setLoopStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(bool Shuffle READ shuffle WRITE setShuffle)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanGoNext READ yes)
    Q_PROPERTY(bool CanGoPrevious READ yes)
    Q_PROPERTY(bool CanPlay READ yes)
    Q_PROPERTY(bool CanPause READ yes)
    Q_PROPERTY(bool CanSeek READ yes)
    Q_PROPERTY(bool CanControl READ yes)

public:
    PlayerAdaptor(QObject *holder, MprisPlayer &player)
        : QDBusAbstractAdaptor(holder)
        , player_(player)
    {
        // Relays every seek the player reports, so Seeked carries the position read back after the
        // slider moved.
        connect(&player, &MprisPlayer::seeked, this, &PlayerAdaptor::Seeked);
    }

    QString playbackStatus() const { return player_.playbackStatus(); }
    QString loopStatus() const { return player_.loopStatus(); }
    void setLoopStatus(const QString &s) { player_.setLoopStatus(s); }
    // rate() also serves MinimumRate and MaximumRate, so a remote sees a fixed range of 1.0.
    double rate() const { return 1.0; }
    // The player plays at one speed only.
    void setRate(double) {}
    bool shuffle() const { return player_.shuffle(); }
    void setShuffle(bool on) { player_.setShuffle(on); }
    QVariantMap metadata() const { return player_.metadata(); }
    double volume() const { return player_.volume(); }
    // The system volume is the volume bar's; a remote only reads it.
    void setVolume(double) {}
    // Microseconds as positionUs() derives them from the slider percentage, so the value moves in
    // steps of one percent of the track.
    qlonglong position() const { return player_.positionUs(); }
    bool yes() const { return true; }

public slots:
    void Next() { player_.next(); }
    void Previous() { player_.previous(); }
    void Pause() { player_.pause(); }
    void PlayPause() { player_.playPause(); }
    void Stop() { player_.stop(); }
    void Play() { player_.play(); }
    // offset is in microseconds; the seek itself runs from the event loop after this call has
    // returned.
    void Seek(qlonglong offset) { player_.seek(offset); }
    void SetPosition(const QDBusObjectPath &trackId, qlonglong position)
    {
        // Only the path text is passed on; MprisPlayer compares it with its own trackId() string.
        player_.setPosition(trackId.path(), position);
    }
    // openUri's result is dropped, so the D-Bus method returns nothing whether the URI was taken
    // or refused.
    void OpenUri(const QString &uri) { player_.openUri(uri); }

signals:
    void Seeked(qlonglong position);

private:
    MprisPlayer &player_;
};

} // namespace tarvelo::desktop
