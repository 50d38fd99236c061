#pragma once

namespace tarvelo {

struct AppContext;

// The main window's close check. While a track plays or is paused it asks first; Cancel
// (or closing the question) answers false and keeps the window as it was. Otherwise the
// window fades out and the answer is true. A request that arrives while a close is already
// under way answers false, so the program ends once.
bool confirmClose(AppContext &ctx);

// The tray menu's exit: the same question, the fade-out, the tray icon removed, the end.
void exitCommand(AppContext &ctx);

// The tray menu's exit after its question, also for a signal to end (SIGTERM, SIGINT,
// SIGHUP): the fade-out, the tray icon removed, the end. Nothing when the program is already
// ending.
void exitWithoutQuestion(AppContext &ctx);

// Log-off or shut-down of the session: the same question as closing the window. Cancel
// answers false, which asks the session not to end, and changes nothing. Otherwise the window
// fades out and the answer is true; the program then waits for the session manager to end it
// (bindSessionEnd). Qt does not pass on the session manager's word that the log-off was
// cancelled after all (by another program, say), so a session that has not ended the program
// within kSessionEndWaitMs counts as gone on: the window comes back at full opacity. Nothing
// else changes meanwhile; a close or exit asks and ends as ever.
bool confirmSessionEnd(AppContext &ctx);
inline constexpr int kSessionEndWaitMs = 5000;

// Binds the session's end to the program's: Qt turns the session manager's order to end into
// a quit request to the application, which ends the program at once, without a second
// question (the first came with confirmSessionEnd). Also sets up the wait of
// confirmSessionEnd.
void bindSessionEnd(AppContext &ctx);

// Runs when the main window has been closed: the tray icon goes, then the program ends.
void finishShutdown(AppContext &ctx);

// Ends the program with exit code 0. The player's threads are stopped first, so that no
// sound is left hanging; the shared state is released once the event loop has returned.
void endProgram(AppContext &ctx);

} // namespace tarvelo
