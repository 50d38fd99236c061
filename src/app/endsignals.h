#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace tarvelo::app {

// SIGTERM, SIGINT and SIGHUP end the program as the tray's exit does, without its question:
// a log-out without session management, a shut-down, `kill`, Ctrl+C in a terminal.
//
// While an EndSignals lives, the handler of the three signals only notes the signal and
// writes a byte to a socket pair, both safe in a signal handler; a socket notifier on the
// GUI thread then runs `onSignal`, once per signal, from whichever event loop runs: the main
// loop or a modal one (a message box, the file dialog, a popup menu, a wait for the desktop
// portal). Code that holds the GUI thread without handling events (a volume fade) asks
// endSignalCaught instead. When it goes, the handlers from before it are put back and the
// signal it noted is forgotten. One lives at a time.
class EndSignals
{
public:
    explicit EndSignals(std::function<void()> onSignal);
    ~EndSignals();
    EndSignals(const EndSignals &) = delete;
    EndSignals &operator=(const EndSignals &) = delete;

    // False when the socket pair could not be made: the signals then keep their handlers.
    bool catching() const { return notifier_ != nullptr; }

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};

// True once one of the signals has come while an EndSignals lives. Safe to call on any
// thread at any time.
bool endSignalCaught();

} // namespace tarvelo::app
