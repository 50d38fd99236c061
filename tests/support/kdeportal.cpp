/*
 * Starts kglobalaccel, the KDE portal backend and xdg-desktop-portal as child processes on a given
 * session bus. Each writes its own log file in a temporary settings folder, and each must own its
 * bus name before the next one starts. The first that fails stops the chain and leaves its output
 * in the failure text. The destructor stops the processes in reverse order, and calls() counts
 * method names in the backend's log.
 */
#include "kdeportal.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace tarvelo::testing {

namespace {

bool waitForName(const QString &busAddress, const QString &name, const QProcess &owner)
{
    // A separately named connection keeps the polling off the process's default session bus. It is
    // removed by name only after the scope has destroyed the local QDBusConnection.
    const QString connection = QStringLiteral("tarvelo-kde-portal-wait");
    bool found = false;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(busAddress, connection);
        const QDeadlineTimer deadline(15000);
        // Polls every 50 ms. It gives up after 15 seconds, when the connection drops, or as soon
        // as the service stops running.
        while (bus.isConnected() && !deadline.hasExpired() && owner.state() == QProcess::Running) {
            if (bus.interface()->isServiceRegistered(name)) {
                found = true;
                break;
            }
            QThread::msleep(50);
        }
    }
    QDBusConnection::disconnectFromBus(connection);
    return found;
}

// The KDE backend, installed under the machine's multiarch library folder.
QString kdeBackend()
{
    const QDir lib(QStringLiteral("/usr/lib"));
    // Tries each subfolder of /usr/lib. Without a match, the bare name is left for the process
    // start to find on PATH.
    for (const QString &arch : lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString path = lib.filePath(arch + QStringLiteral("/libexec/xdg-desktop-portal-kde"));
        if (QFileInfo(path).isExecutable())
            return path;
    }
    return QStringLiteral("xdg-desktop-portal-kde");
}

} // namespace

KdeShortcutsPortal::KdeShortcutsPortal(const QString &busAddress)
    : busAddress_(busAddress)
{
    // Without a settings folder no service is started, and ok() reports why.
    if (!config_.isValid()) {
        failure_ = QStringLiteral("no settings folder");
        return;
    }
    // kglobalaccel first: the KDE backend registers each session's shortcuts with it.
    if (start(processes_[0], QStringLiteral("kglobalaccel5"),
              QStringLiteral("org.kde.kglobalaccel")) &&
        start(processes_[1], kdeBackend(),
              QStringLiteral("org.freedesktop.impl.portal.desktop.kde")))
        start(processes_[2], QStringLiteral("/usr/libexec/xdg-desktop-portal"),
              QStringLiteral("org.freedesktop.portal.Desktop"));
}

KdeShortcutsPortal::~KdeShortcutsPortal()
{
    // Reverse order stops xdg-desktop-portal before the services it relies on. Each process gets
    // five seconds after terminate() before it is killed.
    for (auto it = processes_.rbegin(); it != processes_.rend(); ++it) {
        if (it->state() == QProcess::NotRunning)
            continue;
        it->terminate();
        if (!it->waitForFinished(5000)) {
            it->kill();
            it->waitForFinished(5000);
        }
    }
}

QString KdeShortcutsPortal::logOf(const QString &program) const
{
    // Only the program's file name is used, so calls() finds the backend's log through
    // kdeBackend() whether that returned a path or a bare name.
    return config_.filePath(QFileInfo(program).fileName() + QStringLiteral(".log"));
}

int KdeShortcutsPortal::calls(const QString &method) const
{
    QFile log(logOf(kdeBackend()));
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    // Counts every "<method> called" in the whole log. It returns 0 when the log cannot be opened.
    return static_cast<int>(log.readAll().count((method + QStringLiteral(" called")).toUtf8()));
}

bool KdeShortcutsPortal::start(QProcess &process, const QString &program, const QString &busName)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The test's platform setting is not passed on, so the services choose their own.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress_);
    // The portal chooses its backends by the desktop's name.
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config_.path());
    // The KDE backend logs each call it receives, with its parameters.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("xdp-kde*.debug=true"));
    process.setProcessEnvironment(env);
    // Written to a file rather than a pipe, which a chatty service would fill and block on.
    const QString log = logOf(program);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(log);
    // A test that dies takes them along.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process.start(program, {});
    // Both waits must pass. A service that exits early ends the name wait at once.
    if (process.waitForStarted(5000) && waitForName(busAddress_, busName, process))
        return true;
    QFile printed(log);
    failure_ =
        program + QStringLiteral(" did not come on the bus as ") + busName +
        QStringLiteral("; it printed:\n") +
        (printed.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(printed.readAll()) : QString());
    return false;
}

} // namespace tarvelo::testing
