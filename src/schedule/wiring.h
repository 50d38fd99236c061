#pragma once

namespace tarvelo {
struct AppContext;
}

namespace tarvelo::schedule {

// Binds the main window's schedule button to openScheduleWindow. The schedule window binds
// its own controls when it is created.
void connectSchedule(AppContext &ctx);

} // namespace tarvelo::schedule
