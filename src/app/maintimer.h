#pragma once

namespace tarvelo {

struct AppContext;

// The main window's timer: it fires just after each wall-clock second begins, re-armed at
// every tick for the next one, and runs mainTimerTick.
void startMainTimer(AppContext &ctx);

// One tick: reads the wall clock once, refreshes the volume display, and matches the
// schedule against the second it read, so that the whole tick works with the one reading.
void mainTimerTick(AppContext &ctx);

} // namespace tarvelo
