#include "desktop/statusnotifieritem.h"
#include "desktop/tray.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QPointer>

namespace tarvelo::desktop {

namespace {

// How long the watcher may take to answer. At the first look one that takes longer counts as
// none; later, as one that has not changed its answer.
constexpr int kWatcherAnswerMs = 1000;

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

// The question Qt itself asks when it makes its first tray entry.
QDBusMessage hostQuestion()
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        kWatcherService, QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    return get;
}

bool hostRegistered(const QDBusMessage &answer)
{
    return answer.type() == QDBusMessage::ReplyMessage && answer.arguments().size() == 1 &&
           answer.arguments().first().value<QDBusVariant>().variant().toBool();
}

// The watcher's last answer, and whether a question is on its way. GUI thread only.
struct HostAnswer
{
    bool known = false;
    bool present = false;
    bool asking = false;
};

HostAnswer &hostAnswer()
{
    static HostAnswer answer;
    return answer;
}

// Asks the watcher without waiting; its answer becomes the last answer, and `then` runs once
// it is in.
void askWatcher(const QDBusConnection &bus, std::function<void()> then)
{
    if (!QCoreApplication::instance())
        return;
    hostAnswer().asking = true;
    auto *call = new QDBusPendingCallWatcher(bus.asyncCall(hostQuestion(), kWatcherAnswerMs),
                                             QCoreApplication::instance());
    QObject::connect(call, &QDBusPendingCallWatcher::finished, call,
                     [call, then = std::move(then)](QDBusPendingCallWatcher *) {
                         HostAnswer &a = hostAnswer();
                         // A watcher that is there but does not answer (a hung panel) has not
                         // gone: its host keeps the entry made for it.
                         const QDBusMessage reply = call->reply();
                         if (reply.errorName() !=
                             QLatin1String("org.freedesktop.DBus.Error.NoReply")) {
                             a.present = hostRegistered(reply);
                             a.known = true;
                         }
                         a.asking = false;
                         call->deleteLater();
                         if (then)
                             then();
                     });
}

} // namespace

bool statusNotifierHostPresent()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    HostAnswer &answer = hostAnswer();
    if (!answer.known) {
        // The first answer is waited for: the entry about to be made depends on it.
        answer.present = hostRegistered(bus.call(hostQuestion(), QDBus::Block, kWatcherAnswerMs));
        answer.known = true;
        return answer.present;
    }
    // Later looks take the last answer and ask again without waiting for the next one, so
    // that a watcher that hangs (a stalled panel) never holds the program up; its answer
    // counts from the look after it comes.
    if (!answer.asking)
        askWatcher(bus, {});
    return answer.present;
}

namespace {

// Follows the watcher on the bus: its name's owner, and its signals for hosts that come and
// go. QDBusConnection::connect wants a slot.
class WatcherFollower final : public QObject
{
    Q_OBJECT

public:
    WatcherFollower(QObject *context, std::function<void(bool)> changed)
        : QObject(context)
        , changed_(std::move(changed))
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        auto *owner = new QDBusServiceWatcher(kWatcherService, bus,
                                              QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString &, const QString &, const QString &now) {
                    if (now.isEmpty()) {
                        // Gone: no host either, and nothing to ask.
                        HostAnswer &a = hostAnswer();
                        a.known = true;
                        a.present = false;
                        changed_(false);
                        return;
                    }
                    askThenTell(true);
                });
        for (const char *signal :
             { "StatusNotifierHostRegistered", "StatusNotifierHostUnregistered" }) {
            bus.connect(kWatcherService, QStringLiteral("/StatusNotifierWatcher"), kWatcherService,
                        QLatin1String(signal), this, SLOT(hostsChanged()));
        }
    }

public slots:
    void hostsChanged() { askThenTell(false); }

private:
    void askThenTell(bool watcherCame)
    {
        QPointer<WatcherFollower> self(this);
        askWatcher(QDBusConnection::sessionBus(), [self, watcherCame] {
            if (self)
                self->changed_(watcherCame);
        });
    }

    std::function<void(bool)> changed_;
};

} // namespace

void followStatusNotifierWatcher(QObject *context, std::function<void(bool watcherCame)> changed)
{
    if (QDBusConnection::sessionBus().isConnected())
        new WatcherFollower(context, std::move(changed));
}

} // namespace tarvelo::desktop

#include "statusnotifier.moc"
