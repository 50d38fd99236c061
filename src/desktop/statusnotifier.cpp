#include "desktop/tray.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace tarvelo::desktop {

namespace {

// How long the watcher may take to answer; one that takes longer counts as none.
constexpr int kWatcherAnswerMs = 1000;

} // namespace

bool statusNotifierHostPresent()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // The question Qt itself asks when it makes a tray entry.
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierWatcher")
        << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage answer = bus.call(get, QDBus::Block, kWatcherAnswerMs);
    return answer.type() == QDBusMessage::ReplyMessage && answer.arguments().size() == 1 &&
           answer.arguments().first().value<QDBusVariant>().variant().toBool();
}

} // namespace tarvelo::desktop
