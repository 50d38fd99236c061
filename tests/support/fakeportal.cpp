#include "fakeportal.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QFile>

#include <atomic>
#include <csignal>
#include <sys/prctl.h>

namespace tarvelo::testing {

namespace {

// A session bus that only routes messages: it starts no service on demand.
const char kBusConfig[] =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

QString uniqueConnectionName()
{
    static std::atomic<int> n { 0 };
    return QStringLiteral("tarvelo-private-bus-%1").arg(++n);
}

} // namespace

PrivateBus::PrivateBus(Activation activation)
{
    QString config = QStringLiteral("--session");
    if (activation == Activation::None) {
        const QString path = dir_.filePath(QStringLiteral("bus.conf"));
        QFile file(path);
        if (!dir_.isValid() || !file.open(QIODevice::WriteOnly) || file.write(kBusConfig) < 0)
            return;
        file.close();
        config = QStringLiteral("--config-file=") + path;
    }
    // A test that dies takes its bus along.
    daemon_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    daemon_.start(QStringLiteral("dbus-daemon"),
                  { config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
    if (!daemon_.waitForStarted(5000))
        return;
    while (!daemon_.canReadLine() && daemon_.waitForReadyRead(5000)) {
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    for (const QString &name : connections_)
        QDBusConnection::disconnectFromBus(name);
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        daemon_.waitForFinished(5000);
    }
}

QDBusConnection PrivateBus::connect()
{
    const QString name = uniqueConnectionName();
    connections_ << name;
    return QDBusConnection::connectToBus(address_, name);
}

QStringList waylandSession(const PrivateBus &bus)
{
    return { QStringLiteral("XDG_SESSION_TYPE=wayland"),
             QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + bus.address() };
}

FakePortal::FakePortal(const QString &busAddress, const QStringList &options)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(TARVELO_FAKE_PORTAL), options);
    if (!process_.waitForStarted(5000))
        return;
    while (!process_.canReadLine() && process_.waitForReadyRead(5000)) {
    }
    ready_ = process_.readLine().trimmed() == "ready";
    const QString name = uniqueConnectionName();
    bus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(busAddress, name));
}

FakePortal::~FakePortal()
{
    if (bus_)
        QDBusConnection::disconnectFromBus(bus_->name());
    // The service ends when its input closes.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QDBusMessage FakePortal::call(const QString &method, const QVariantList &args)
{
    QDBusMessage m =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                       QStringLiteral("/org/freedesktop/portal/desktop"),
                                       QStringLiteral("io.github.tarvelo.test.FakePortal"), method);
    m.setArguments(args);
    return bus_ ? bus_->call(m, QDBus::Block, 5000) : QDBusMessage();
}

void FakePortal::activate(const QString &name)
{
    call(QStringLiteral("Activate"), { name });
}

void FakePortal::activateIn(const QString &session, const QString &name)
{
    call(QStringLiteral("ActivateIn"), { session, name });
}

QStringList FakePortal::asked()
{
    return call(QStringLiteral("Asked")).arguments().value(0).toStringList();
}

int FakePortal::bindings()
{
    return call(QStringLiteral("Bindings")).arguments().value(0).toInt();
}

QString FakePortal::session()
{
    return call(QStringLiteral("Session")).arguments().value(0).toString();
}

bool FakePortal::closed()
{
    return call(QStringLiteral("Closed")).arguments().value(0).toBool();
}

} // namespace tarvelo::testing
