#include "desktop/sessionbus.h"

#include "app/commandline.h"
#include "desktop/mpris.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>

namespace tarvelo::desktop {

namespace {

// How long the hand-off waits for the running copy's answer. That copy answers from its event
// loop, which a fade or a volume fade holds up for about a second.
constexpr int kHandOffTimeoutMs = 10000;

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
    RootAdaptor(QObject *holder, MprisPlayer &player)
        : QDBusAbstractAdaptor(holder)
        , player_(player)
    {}

    bool yes() const { return true; }
    bool no() const { return false; }
    QString identity() const { return QStringLiteral("Tarvelo"); }
    QString desktopEntry() const { return QStringLiteral("tarvelo"); }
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
        connect(&player, &MprisPlayer::seeked, this, &PlayerAdaptor::Seeked);
    }

    QString playbackStatus() const { return player_.playbackStatus(); }
    QString loopStatus() const { return player_.loopStatus(); }
    void setLoopStatus(const QString &s) { player_.setLoopStatus(s); }
    double rate() const { return 1.0; }
    // The player plays at one speed only.
    void setRate(double) {}
    bool shuffle() const { return player_.shuffle(); }
    void setShuffle(bool on) { player_.setShuffle(on); }
    QVariantMap metadata() const { return player_.metadata(); }
    double volume() const { return player_.volume(); }
    // The system volume is the volume bar's; a remote only reads it.
    void setVolume(double) {}
    qlonglong position() const { return player_.positionUs(); }
    bool yes() const { return true; }

public slots:
    void Next() { player_.next(); }
    void Previous() { player_.previous(); }
    void Pause() { player_.pause(); }
    void PlayPause() { player_.playPause(); }
    void Stop() { player_.stop(); }
    void Play() { player_.play(); }
    void Seek(qlonglong offset) { player_.seek(offset); }
    void SetPosition(const QDBusObjectPath &trackId, qlonglong position)
    {
        player_.setPosition(trackId.path(), position);
    }
    void OpenUri(const QString &uri) { player_.openUri(uri); }

signals:
    void Seeked(qlonglong position);

private:
    MprisPlayer &player_;
};

// The program's own entry: files handed over by a second copy.
class FilesAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.github.tarvelo.tarvelo.Files")

public:
    FilesAdaptor(QObject *holder, AppContext &ctx)
        : QDBusAbstractAdaptor(holder)
        , ctx_(ctx)
    {}

public slots:
    // Run before the answer goes back, so the rows and the schedule are there when the caller
    // ends.
    void AddFiles(const QStringList &paths) { app::openFiles(ctx_, paths); }
    void Open(const QStringList &paths, const QStringList &periods, bool startSchedule)
    {
        app::openFiles(ctx_, paths);
        // The caller has checked every period already; one that does not read is left out.
        QList<schedule::GivenPeriod> given;
        for (const QString &text : periods)
            if (const auto period = schedule::parseGivenPeriod(text);
                period && given.size() < schedule::kMaxGivenPeriods)
                given.append(*period);
        if (!given.isEmpty() || startSchedule)
            schedule::takeGivenSchedule(ctx_, given, startSchedule);
    }

private:
    AppContext &ctx_;
};

class Presence final : public SessionBusPresence
{
public:
    Presence(AppContext &ctx, QDBusConnection bus)
        : bus_(std::move(bus))
        , player_(ctx)
    {
        new RootAdaptor(&holder_, player_);
        new PlayerAdaptor(&holder_, player_);
        new FilesAdaptor(&holder_, ctx);
        QObject::connect(&player_, &MprisPlayer::propertiesChanged, &holder_,
                         [this](const QString &iface, const QVariantMap &changed) {
                             QDBusMessage signal = QDBusMessage::createSignal(
                                 QLatin1String(kObjectPath),
                                 QStringLiteral("org.freedesktop.DBus.Properties"),
                                 QStringLiteral("PropertiesChanged"));
                             signal << iface << changed << QStringList();
                             bus_.send(signal);
                         });
    }
    ~Presence() override
    {
        if (!name_.isEmpty())
            bus_.unregisterService(name_);
        bus_.unregisterObject(QLatin1String(kObjectPath));
    }

    bool publish()
    {
        if (!bus_.registerObject(QLatin1String(kObjectPath), &holder_,
                                 QDBusConnection::ExportAdaptors))
            return false;
        // A second copy, started without files, runs on beside the first under a name of
        // its own.
        const QString main = QLatin1String(kBusName);
        const QString own =
            main + QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
        for (const QString &name : { main, own }) {
            if (bus_.registerService(name)) {
                name_ = name;
                return true;
            }
        }
        return false;
    }

private:
    QDBusConnection bus_;
    QObject holder_;
    MprisPlayer player_;
    QString name_;
};

} // namespace

bool handToRunningCopy(const QStringList &paths, const QList<schedule::GivenPeriod> &periods,
                       bool startSchedule)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(kBusName), QLatin1String(kObjectPath),
                                       QLatin1String(kFilesInterface), QStringLiteral("Open"));
    QStringList periodTexts;
    for (const schedule::GivenPeriod &p : periods)
        periodTexts.append(schedule::givenPeriodText(p));
    call << paths << periodTexts << startSchedule;
    // No auto-start: only a copy that runs already may take them.
    call.setAutoStartService(false);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kHandOffTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

std::unique_ptr<SessionBusPresence> publishOnSessionBus(AppContext &ctx)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return nullptr;
    auto presence = std::make_unique<Presence>(ctx, bus);
    if (!presence->publish())
        return nullptr;
    return presence;
}

} // namespace tarvelo::desktop

#include "sessionbus.moc"
