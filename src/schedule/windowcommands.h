#pragma once

namespace tarvelo {
struct AppContext;
}

namespace tarvelo::schedule {

// The schedule window's commands. The window is created by the first press of the schedule
// button and then lives, shown or hidden, until the program ends.

// The schedule button: the focus goes to the list box; then the window is created, shown
// and activated the first time, restored when minimised, or else activated (shown first
// when hidden). Its activation fades it in.
void openScheduleWindow(AppContext &ctx);

// Creates the schedule window, at opacity 0 and not shown, when there is none yet: for a
// schedule given from outside, which needs its boxes. The schedule button later shows it as
// it shows a window that was hidden.
void createScheduleWindowHidden(AppContext &ctx);

// The start/cancel box, after a click has changed its check. With all 30 period boxes empty
// a start is refused: the box is unchecked, the focus goes to the first box and the default
// sound plays. Otherwise planActive follows the check; a start disables the clear button and
// the boxes, captures the 30 texts into planTimes and shows "取消计划"; a cancel enables them
// again and shows "开始计划", leaving planTimes as it was.
void toggleSchedule(AppContext &ctx);

// Empties the 30 period boxes and puts the focus in the first one. The schedule itself is
// not touched.
void clearPeriods(AppContext &ctx);

// The window's clock: the local hour, minute and second without leading zeros.
void showCurrentTime(AppContext &ctx);

// The window's activation and its loss: the focus to the first box, shown and faded in;
// faded out and hidden.
void scheduleWindowActivated(AppContext &ctx);
void scheduleWindowDeactivated(AppContext &ctx);

} // namespace tarvelo::schedule
