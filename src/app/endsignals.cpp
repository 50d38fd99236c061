#include "app/endsignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvelo::app {

namespace {

// Written by the handler, read anywhere: a lock-free atomic is safe in a signal handler.
std::atomic<int> caughtSignal { 0 };
static_assert(std::atomic<int>::is_always_lock_free);
int wakeFds[2] = { -1, -1 };

extern "C" void onEndSignal(int signo)
{
    const int savedErrno = errno;
    caughtSignal.store(signo, std::memory_order_relaxed);
    const char byte = 1;
    // A full socket already holds a wake-up: nothing is lost when this write fails.
    [[maybe_unused]] const ssize_t n = ::write(wakeFds[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

void catchEndSignals(QObject *parent, std::function<void()> onSignal)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, wakeFds) != 0)
        return;
    auto *notifier = new QSocketNotifier(wakeFds[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [handler = std::move(onSignal)] {
                         char bytes[16];
                         while (::read(wakeFds[0], bytes, sizeof bytes) > 0) {
                         }
                         handler();
                     });
    struct sigaction action
    {};
    action.sa_handler = &onEndSignal;
    sigemptyset(&action.sa_mask);
    // Restarted: a thread in a blocking call (the sound server's socket, the decoder) must
    // not see it fail because the signal happened to land on it.
    action.sa_flags = SA_RESTART;
    for (const int signo : { SIGTERM, SIGINT, SIGHUP })
        ::sigaction(signo, &action, nullptr);
}

bool endSignalCaught()
{
    return caughtSignal.load(std::memory_order_relaxed) != 0;
}

} // namespace tarvelo::app
