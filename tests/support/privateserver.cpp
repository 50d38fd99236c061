/*
 * Runs a PulseAudio daemon inside a temporary directory of its own, reached only through the unix
 * socket `native` there, and talks to it with pactl through address(). start() must come before
 * freeze, thaw, pactl or moduleWith mean anything, and stop() ends the same process that start()
 * made. PulseServerOverride swaps PULSE_SERVER for a scope and puts the earlier state back.
 */
#include "privateserver.h"

#include "pactl.h"

#include <QProcessEnvironment>

#include <csignal>
#include <sys/prctl.h>

namespace tarvelo::testing {

// Whether the variable was set is kept apart from its value, because an unset variable and one set
// to an empty value differ, and the destructor restores exactly the earlier one.
PulseServerOverride::PulseServerOverride(const QByteArray &server)
    : had_(qEnvironmentVariableIsSet("PULSE_SERVER"))
    , old_(qgetenv("PULSE_SERVER"))
{
    qputenv("PULSE_SERVER", server);
}

PulseServerOverride::~PulseServerOverride()
{
    if (had_)
        qputenv("PULSE_SERVER", old_);
    else
        qunsetenv("PULSE_SERVER");
}

PrivateServer::PrivateServer()
{
    // The socket path is fixed at construction, so address() already names it before start().
    socket_ = dir_.filePath(QStringLiteral("native"));
}

PrivateServer::~PrivateServer()
{
    stop();
}

bool PrivateServer::start()
{
    process_ = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
    env.insert(QStringLiteral("HOME"), dir_.path());
    // Without these the daemon would inherit the desktop server's address and the session bus,
    // instead of standing alone in its own directory.
    env.remove(QStringLiteral("PULSE_SERVER"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    process_->setProcessEnvironment(env);
    process_->setProcessChannelMode(QProcess::MergedChannels);
    process_->setStandardOutputFile(dir_.filePath(QStringLiteral("log")), QIODevice::Append);
    // A test that dies (a sanitizer's report ends it at once) takes its server along,
    // rather than leaving it to hold the machine's sound resources for the next test.
    process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process_->start(QStringLiteral("pulseaudio"),
                    { QStringLiteral("--daemonize=no"), QStringLiteral("-n"),
                      QStringLiteral("--use-pid-file=no"), QStringLiteral("--exit-idle-time=-1"),
                      QStringLiteral("--disallow-exit"),
                      QStringLiteral("--load=module-null-sink sink_name=restart_sink"),
                      QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 "
                                     "socket=%1")
                          .arg(socket_) });
    if (!process_->waitForStarted(5000))
        return false;
    // A started process is not yet a listening server, so readiness is only judged by `pactl info`
    // succeeding on the socket.
    return waitUntil([&] { return pactl({ QStringLiteral("info") }).exitCode == 0; }, 10000, 50);
}

void PrivateServer::freeze()
{
    signal(SIGSTOP);
}

void PrivateServer::thaw()
{
    signal(SIGCONT);
}

void PrivateServer::stop()
{
    if (!process_ || process_->state() == QProcess::NotRunning)
        return;
    // A stopped process does not act on SIGTERM until it continues, so a frozen server would
    // otherwise sit out the whole wait and then be killed.
    thaw();
    process_->terminate();
    if (!process_->waitForFinished(5000)) {
        process_->kill();
        process_->waitForFinished(3000);
    }
}

CommandResult PrivateServer::pactl(const QStringList &args) const
{
    return testing::pactl(args, address());
}

QString PrivateServer::moduleWith(const QString &text) const
{
    const QString out =
        pactl({ QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules") }).out;
    for (const QString &line : out.split(u'\n')) {
        // Field 0 of a tab-separated line is the module index, e.g.
        // "3\tmodule-null-sink\tsink_name=restart_sink" gives "3"; an empty string means no line
        // matched.
        if (line.contains(text))
            return line.section(u'\t', 0, 0);
    }
    return {};
}

QByteArray PrivateServer::address() const
{
    return QStringLiteral("unix:%1").arg(socket_).toUtf8();
}

void PrivateServer::signal(int sig)
{
    // processId() is 0 for a process that is not running, and kill(0, sig) would signal this
    // test's whole process group.
    if (process_ && process_->state() != QProcess::NotRunning)
        ::kill(static_cast<pid_t>(process_->processId()), sig);
}

} // namespace tarvelo::testing
