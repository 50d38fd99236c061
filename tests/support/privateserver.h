#pragma once

// A PulseAudio server of a test's own, beside the test desktop's: one null sink on a socket
// of its own, which the test can start late, stop, freeze and thaw.

#include "systemdesktop.h"

#include <QByteArray>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace tarvelo::testing {

// Points this process's PulseAudio clients (and the programs it starts, pactl among them) at
// `server` for the scope.
class PulseServerOverride
{
public:
    explicit PulseServerOverride(const QByteArray &server);
    ~PulseServerOverride();
    PulseServerOverride(const PulseServerOverride &) = delete;
    PulseServerOverride &operator=(const PulseServerOverride &) = delete;

private:
    bool had_;
    QByteArray old_;
};

// A private PulseAudio server with one null sink, `restart_sink`, the default.
class PrivateServer
{
public:
    PrivateServer();
    ~PrivateServer();

    // Starts it and waits until pactl reaches it.
    bool start();
    // Holds the server still, as a hung server would be: its socket stays open, nothing
    // answers (SIGSTOP); thaw lets it go on (SIGCONT).
    void freeze();
    void thaw();
    void stop();

    // pactl on this server.
    CommandResult pactl(const QStringList &args) const;
    // The index of the first module whose line in `pactl list short modules` has `text`.
    QString moduleWith(const QString &text) const;

    QByteArray address() const;
    bool valid() const { return dir_.isValid(); }

private:
    void signal(int sig);

    QTemporaryDir dir_;
    QString socket_;
    std::unique_ptr<QProcess> process_;
};

} // namespace tarvelo::testing
