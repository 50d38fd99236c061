#include "desktop/tray.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace tarvelo::desktop {

namespace {

// How long the watcher may take to answer. At the first look one that takes longer counts as
// none; later, as one that has not changed its answer.
constexpr int kWatcherAnswerMs = 1000;

// The question Qt itself asks when it makes a tray entry.
QDBusMessage hostQuestion()
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierWatcher")
        << QStringLiteral("IsStatusNotifierHostRegistered");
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
    if (!answer.asking && QCoreApplication::instance()) {
        answer.asking = true;
        auto *call = new QDBusPendingCallWatcher(bus.asyncCall(hostQuestion(), kWatcherAnswerMs),
                                                 QCoreApplication::instance());
        QObject::connect(
            call, &QDBusPendingCallWatcher::finished, call, [call](QDBusPendingCallWatcher *) {
                HostAnswer &a = hostAnswer();
                // A watcher that is there but does not answer (a hung panel)
                // has not gone: its host keeps the entry Qt made for it.
                const QDBusMessage reply = call->reply();
                if (reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.NoReply"))
                    a.present = hostRegistered(reply);
                a.asking = false;
                call->deleteLater();
            });
    }
    return answer.present;
}

} // namespace tarvelo::desktop
