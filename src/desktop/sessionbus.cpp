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

#include <limits>
#include <utility>

namespace tarvelo::desktop {

namespace {

// A hand-over waits for its answer as long as the copy that holds the name lives: that copy
// answers from its event loop, which a fade, a volume fade, a slow start or a stop holds up
// for any time. A call that timed out would still wait in that copy's queue and be taken
// later, so it may never be sent again; libdbus takes INT_MAX for "no timeout". When the
// holder ends first, the bus answers the call with an error at once.
constexpr int kWaitAsLongAsTheHolderLives = std::numeric_limits<int>::max();
// How often a copy tries to claim the name again after its holder ended before answering.
// Each try follows an end of a holder: more than a few mean copies that keep ending.
constexpr int kClaimAttempts = 5;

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
    void AddFiles(const QByteArrayList &paths) { inbox_.take({ names(paths), {}, false, {} }); }
    void Open(const QByteArrayList &paths, const QStringList &periods, bool startSchedule)
    {
        inbox_.take({ names(paths), periods, startSchedule, {} });
    }
    void Transport(const QStringList &commands)
    {
        if (!commands.isEmpty())
            inbox_.take({ {}, {}, false, commands });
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
        // The name follows the object, so that it answers from the moment the name is seen.
        // Should another hold it (a copy that found no session bus at its start), this one
        // takes a name of its own.
        const QString main = QLatin1String(kMprisName);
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

// How a call to the copy that holds the name went.
enum class Answer { Taken, NoHolder, Refused };

// Sends `call` to the holder of kBusName once, without starting one, and waits for its
// answer as long as the holder lives.
Answer callHolder(QDBusConnection &bus, QDBusMessage call, QString *error)
{
    call.setAutoStartService(false);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kWaitAsLongAsTheHolderLives);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return Answer::Taken;
    // No owner, or one that left the bus before it answered (the bus's NoReply: with no
    // timeout of our own, nothing else gives it).
    const QString name = reply.errorName();
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NoReply"))
        return Answer::NoHolder;
    *error = name + QStringLiteral(": ") + reply.errorMessage();
    return Answer::Refused;
}

QDBusMessage callToHolder(const char *method)
{
    return QDBusMessage::createMethodCall(QLatin1String(kBusName), QLatin1String(kFilesObjectPath),
                                          QLatin1String(kFilesInterface), QLatin1String(method));
}

Answer handOver(QDBusConnection &bus, const Handover &mine, QString *error)
{
    QDBusMessage call = callToHolder("Open");
    QByteArrayList bytes;
    bytes.reserve(mine.files.size());
    for (const QString &p : mine.files)
        bytes.append(services::fileNameBytes(p));
    call << QVariant::fromValue(bytes) << mine.periods << mine.startSchedule;
    return callHolder(bus, call, error);
}

} // namespace

ClaimResult claimSingleInstance(const Handover &mine)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return {};
    qDBusRegisterMetaType<QByteArrayList>();
    // The holder of the name may end between a refused claim and the hand-over, or while the
    // hand-over waits; the name is then free to be claimed again. A copy that finds the name
    // held never runs beside its holder.
    for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
        auto claim = std::make_unique<Claim>(bus);
        if (claim->take())
            return { false, {}, std::move(claim) };
        QString error;
        switch (handOver(bus, mine, &error)) {
        case Answer::Taken:
            return { true, {}, nullptr };
        case Answer::Refused:
            return { false, error, nullptr };
        case Answer::NoHolder:
            break;
        }
    }
    return { false,
             QStringLiteral("%1 changed hands %2 times while this copy tried to claim it or "
                            "hand over to its holder")
                 .arg(QLatin1String(kBusName))
                 .arg(kClaimAttempts),
             nullptr };
}

CommandResult handTransportCommands(const QStringList &commands)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return { CommandDelivery::NoBus, {} };
    QDBusMessage call = callToHolder("Transport");
    call << commands;
    QString error;
    switch (callHolder(bus, call, &error)) {
    case Answer::Taken:
        return { CommandDelivery::Taken, {} };
    case Answer::NoHolder:
        return { CommandDelivery::NoCopy, {} };
    case Answer::Refused:
        break;
    }
    return { CommandDelivery::Refused, error };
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
