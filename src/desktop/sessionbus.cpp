#include "desktop/sessionbus.h"

#include "desktop/mpris.h"
#include "desktop/mprisadaptors.h"
#include "services/filename.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>

#include <utility>

namespace tarvelo::desktop {

namespace {

// How long the hand-off waits for the running copy's answer. That copy answers from its event
// loop, which a fade or a volume fade holds up for about a second, and a copy that has just
// claimed the name answers once its start-up handles events.
constexpr int kHandOffTimeoutMs = 10000;
// How often a copy tries to claim the name or hand its files over before it runs alone.
constexpr int kClaimAttempts = 3;

// What other copies hand over: to the receiver, or kept, in order, until there is one.
class Inbox
{
public:
    void take(const Handover &h)
    {
        if (receiver_)
            receiver_(h);
        else
            kept_.append(h);
    }
    void setReceiver(std::function<void(const Handover &)> receiver)
    {
        receiver_ = std::move(receiver);
        const QList<Handover> kept = std::exchange(kept_, {});
        for (const Handover &h : kept)
            if (receiver_)
                receiver_(h);
    }

private:
    std::function<void(const Handover &)> receiver_;
    QList<Handover> kept_;
};

// The program's own entry: files handed over by another copy.
class FilesAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.github.tarvelo.tarvelo.Files")

public:
    FilesAdaptor(QObject *holder, Inbox &inbox)
        : QDBusAbstractAdaptor(holder)
        , inbox_(inbox)
    {}

public slots:
    // Run before the answer goes back, so the rows (and the schedule) are there when the
    // caller ends, once the program is ready to take them.
    void AddFiles(const QByteArrayList &paths) { inbox_.take({ names(paths), {}, false }); }
    void Open(const QByteArrayList &paths, const QStringList &periods, bool startSchedule)
    {
        inbox_.take({ names(paths), periods, startSchedule });
    }

private:
    static QStringList names(const QByteArrayList &paths)
    {
        QStringList names;
        names.reserve(paths.size());
        for (const QByteArray &p : paths)
            names.append(services::fileNameFromBytes(p));
        return names;
    }

private:
    Inbox &inbox_;
};

class Claim final : public InstanceClaim
{
public:
    explicit Claim(QDBusConnection bus)
        : bus_(std::move(bus))
    {
        new FilesAdaptor(&holder_, inbox_);
    }
    ~Claim() override
    {
        if (!owned_)
            return;
        bus_.unregisterObject(QLatin1String(kFilesObjectPath));
        bus_.unregisterService(QLatin1String(kBusName));
    }

    // Registers the entry, then takes the name; false when another copy holds it.
    bool take()
    {
        if (!bus_.registerObject(QLatin1String(kFilesObjectPath), &holder_,
                                 QDBusConnection::ExportAdaptors))
            return false;
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
            bus_.interface()->registerService(QLatin1String(kBusName),
                                              QDBusConnectionInterface::DontQueueService,
                                              QDBusConnectionInterface::DontAllowReplacement);
        owned_ = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
        if (!owned_)
            bus_.unregisterObject(QLatin1String(kFilesObjectPath));
        return owned_;
    }

    void receive(std::function<void(const Handover &)> receiver) override
    {
        inbox_.setReceiver(std::move(receiver));
    }

private:
    QDBusConnection bus_;
    QObject holder_;
    Inbox inbox_;
    bool owned_ = false;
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
        // The name is this copy's when it claimed it at start; a copy that runs on its own
        // because the holder of the name did not answer takes a name of its own.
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

bool handOver(QDBusConnection &bus, const Handover &mine)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(kBusName), QLatin1String(kFilesObjectPath),
                                       QLatin1String(kFilesInterface), QStringLiteral("Open"));
    QByteArrayList bytes;
    bytes.reserve(mine.files.size());
    for (const QString &p : mine.files)
        bytes.append(services::fileNameBytes(p));
    call << QVariant::fromValue(bytes) << mine.periods << mine.startSchedule;
    // No auto-start: only a copy that runs already may take them.
    call.setAutoStartService(false);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kHandOffTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

ClaimResult claimSingleInstance(const Handover &mine)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return {};
    qDBusRegisterMetaType<QByteArrayList>();
    // The holder of the name may end between a refused claim and the hand-over; the name is
    // then free to be claimed again.
    for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
        auto claim = std::make_unique<Claim>(bus);
        if (claim->take())
            return { false, std::move(claim) };
        if (handOver(bus, mine))
            return { true, nullptr };
    }
    return {};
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
