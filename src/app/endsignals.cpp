#include "app/endsignals.h"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvelo::app {

namespace {

constexpr std::array kEndSignals { SIGTERM, SIGINT, SIGHUP };

// Written by the handler, read anywhere: a lock-free atomic is safe in a signal handler.
std::atomic<int> caughtSignal { 0 };
static_assert(std::atomic<int>::is_always_lock_free);
int wakeFds[2] = { -1, -1 };
// The handlers the signals had before: put back when the EndSignals goes.
struct sigaction before[kEndSignals.size()];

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

EndSignals::EndSignals(std::function<void()> onSignal)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, wakeFds) != 0)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(wakeFds[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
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
    for (std::size_t i = 0; i < kEndSignals.size(); ++i)
        ::sigaction(kEndSignals[i], &action, &before[i]);
}

EndSignals::~EndSignals()
{
    if (!notifier_)
        return;
    // The handlers go first: none may write to a socket that is closed.
    for (std::size_t i = 0; i < kEndSignals.size(); ++i)
        ::sigaction(kEndSignals[i], &before[i], nullptr);
    notifier_.reset();
    for (int &fd : wakeFds) {
        ::close(fd);
        fd = -1;
    }
    caughtSignal.store(0, std::memory_order_relaxed);
}

bool endSignalCaught()
{
    return caughtSignal.load(std::memory_order_relaxed) != 0;
}

} // namespace tarvelo::app
