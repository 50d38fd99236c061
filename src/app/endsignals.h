#pragma once

#include <functional>

class QObject;

namespace tarvelo::app {

// SIGTERM, SIGINT and SIGHUP end the program as the tray's exit does, without its question:
// a log-out without session management, a shut-down, `kill`, Ctrl+C in a terminal.
//
// The handler itself only notes the signal and writes a byte to a socket pair, both safe in
// a signal handler; a socket notifier on the GUI thread then runs `onSignal`, once per
// signal, from the event loop. Code that holds the GUI thread without handling events (a
// volume fade) asks endSignalCaught instead. `parent` owns the notifier. Called once.
void catchEndSignals(QObject *parent, std::function<void()> onSignal);

// True once one of the signals has come. Safe to call on any thread at any time.
bool endSignalCaught();

} // namespace tarvelo::app
