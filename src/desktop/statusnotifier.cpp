#include "desktop/tray.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace tarvelo::desktop {

bool statusNotifierWatcherPresent()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    return bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

} // namespace tarvelo::desktop
