/*
 * Wires the schedule button's clicks to openScheduleWindow; the lambda holds ctx by reference, so
 * ctx must outlive the main window.
 */
#include "schedule/wiring.h"

#include "schedule/windowcommands.h"
#include "state/context.h"
#include "ui/mainwindow.h"

#include <QPushButton>

namespace tarvelo::schedule {

void connectSchedule(AppContext &ctx)
{
    QObject::connect(ctx.window.按钮_定时, &QPushButton::clicked, &ctx.window,
                     [&ctx] { openScheduleWindow(ctx); });
}

} // namespace tarvelo::schedule
