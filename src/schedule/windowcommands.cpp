/*
 * Creates, shows and hides the schedule window, and switches the schedule on and off from its
 * boxes. createScheduleWindow builds the window, wires its handlers, points planFields at its
 * period boxes, arms its clock timer and centres it. openScheduleWindow and
 * createScheduleWindowHidden create the window on demand. Activation fades the window in;
 * deactivation fades it out and hides it. When checked, toggleSchedule locks the boxes and
 * captures their texts into planTimes, the list that matching reads; when unchecked, it unlocks
 * them. showCurrentTime re-arms the single-shot clock timer at each tick and shows the reading.
 */
#include "schedule/windowcommands.h"

#include "schedule/wallclock.h"
#include "services/clock.h"
#include "state/context.h"
#include "state/sharedstate.h"
#include "ui/dialogs.h"
#include "ui/mainwindow.h"
#include "ui/playlistbox.h"
#include "ui/schedulewindow.h"
#include "ui/windowfade.h"

#include <QPushButton>
#include <QTimer>

namespace tarvelo::schedule {

namespace {

const QString kCaptionStart = QStringLiteral("开始计划");
const QString kCaptionCancel = QStringLiteral("取消计划");

// The window's created event: planFields addresses the boxes of this window, and the window
// starts transparent.
void scheduleWindowCreated(AppContext &ctx)
{
    ui::ScheduleWindow &w = *ctx.scheduleWindow;
    // Cleared first, so planFields holds only this window's boxes and none from an earlier window.
    ctx.state.planFields.clear();
    for (ui::PeriodBox *box : w.periodBoxes)
        ctx.state.planFields.append(box);
    ui::setWindowOpacity255(w, 0);
}

void createScheduleWindow(AppContext &ctx)
{
    // reset disposes of any earlier window through ScheduleWindowDeleter.
    ctx.scheduleWindow.reset(new ui::ScheduleWindow);
    ui::ScheduleWindow &w = *ctx.scheduleWindow;
    // These handlers hold ctx by reference, so ctx has to outlive the window.
    w.handlers.activated = [&ctx] { scheduleWindowActivated(ctx); };
    w.handlers.deactivated = [&ctx] { scheduleWindowDeactivated(ctx); };
    QObject::connect(w.选择框_开始计划, &QPushButton::clicked, &w, [&ctx] { toggleSchedule(ctx); });
    QObject::connect(w.按钮_清空时段, &QPushButton::clicked, &w, [&ctx] { clearPeriods(ctx); });
    QObject::connect(w.时钟_现行时间, &QTimer::timeout, &w, [&ctx] { showCurrentTime(ctx); });
    scheduleWindowCreated(ctx);
    // The clock boxes stay empty until the first tick, which comes as the next second
    // begins.
    armForNextSecond(*w.时钟_现行时间, ctx.clock.localWallMs());
    w.centreOnPrimaryScreen();
}

QList<QWidget *> periodBoxes(AppContext &ctx)
{
    QList<QWidget *> boxes;
    // A QPointer whose box is gone is null and is left out.
    for (const QPointer<QLineEdit> &box : ctx.state.planFields)
        if (box)
            boxes.append(box);
    return boxes;
}

void focusFirstBox(AppContext &ctx)
{
    if (ctx.scheduleWindow)
        ctx.scheduleWindow->fromHour(1)->setFocus(Qt::OtherFocusReason);
}

} // namespace

void openScheduleWindow(AppContext &ctx)
{
    ctx.window.列表框->setFocus(Qt::OtherFocusReason);
    if (!ctx.scheduleWindow) {
        createScheduleWindow(ctx);
        ui::ScheduleWindow &w = *ctx.scheduleWindow;
        ctx.shell.keepOutOfTaskbar(w);
        w.show();
        w.raise();
        w.activateWindow();
        return;
    }
    ui::ScheduleWindow &w = *ctx.scheduleWindow;
    // A minimized window is restored and activated without a raise.
    if (w.isMinimized()) {
        w.showNormal();
        w.activateWindow();
        return;
    }
    if (w.isHidden()) {
        // A hidden window has to be mapped to be activated. It comes back transparent, so
        // that it never shows for a moment at the opacity it was hidden with.
        ui::setWindowOpacity255(w, 0);
        ctx.shell.keepOutOfTaskbar(w);
        w.show();
    }
    w.raise();
    w.activateWindow();
}

void createScheduleWindowHidden(AppContext &ctx)
{
    if (!ctx.scheduleWindow)
        createScheduleWindow(ctx);
}

void scheduleWindowActivated(AppContext &ctx)
{
    ui::ScheduleWindow &w = *ctx.scheduleWindow;
    focusFirstBox(ctx);
    // A hidden window gets keepOutOfTaskbar before it is shown again, as in openScheduleWindow.
    if (w.isHidden())
        ctx.shell.keepOutOfTaskbar(w);
    w.show();
    ui::fadeInWindow(w, ctx.clock);
}

void scheduleWindowDeactivated(AppContext &ctx)
{
    ui::ScheduleWindow &w = *ctx.scheduleWindow;
    ui::fadeOutWindow(w, ctx.clock);
    w.hide();
}

void toggleSchedule(AppContext &ctx)
{
    if (!ctx.scheduleWindow)
        return;
    ui::ScheduleWindow &w = *ctx.scheduleWindow;
    SharedState &s = ctx.state;

    // If every box is empty, the click is undone: the box is unchecked, focus goes to the first
    // box, and a beep sounds. planActive stays as it was.
    bool anyText = false;
    for (const QPointer<QLineEdit> &box : s.planFields) {
        if (box && !box->text().isEmpty()) {
            anyText = true;
            break;
        }
    }
    if (!anyText) {
        w.选择框_开始计划->setChecked(false);
        focusFirstBox(ctx);
        ctx.dialogs.beep();
        return;
    }

    // The clicked (or programmatically checked) state decides: checked starts the schedule,
    // unchecked cancels it.
    s.planActive = w.选择框_开始计划->isChecked() ? 1 : 0;
    if (s.planActive == 1) {
        w.按钮_清空时段->setEnabled(false);
        for (QWidget *box : periodBoxes(ctx))
            box->setEnabled(false);
        // One entry per planFields slot, with an empty text for a box that is gone, so positions
        // stay aligned with the 30-field order that matching expects.
        s.planTimes.clear();
        for (const QPointer<QLineEdit> &box : s.planFields)
            s.planTimes.append(box ? box->text() : QString());
        w.选择框_开始计划->setText(kCaptionCancel);
    } else {
        w.按钮_清空时段->setEnabled(true);
        for (QWidget *box : periodBoxes(ctx))
            box->setEnabled(true);
        w.选择框_开始计划->setText(kCaptionStart);
    }
}

void clearPeriods(AppContext &ctx)
{
    for (const QPointer<QLineEdit> &box : ctx.state.planFields)
        if (box)
            box->setText(QString());
    focusFirstBox(ctx);
}

void showCurrentTime(AppContext &ctx)
{
    if (!ctx.scheduleWindow)
        return;
    ui::ScheduleWindow &w = *ctx.scheduleWindow;
    const std::int64_t wallMs = ctx.clock.localWallMs();
    // Re-armed from the same reading that is shown, so the next tick lands just after the next
    // second begins and the timer does not drift. The fields are unpadded: 12:00:07 shows as 12, 0
    // and 7.
    armForNextSecond(*w.时钟_现行时间, wallMs);
    const ClockReading r = readingOf(localSecondOf(wallMs));
    w.编辑框_时->setText(QString::number(r.hour));
    w.编辑框_分->setText(QString::number(r.minute));
    w.编辑框_秒->setText(QString::number(r.second));
}

} // namespace tarvelo::schedule

namespace tarvelo {

// Defined here, where ScheduleWindow is a complete type, so the delete runs its destructor.
void ScheduleWindowDeleter::operator()(ui::ScheduleWindow *window) const
{
    delete window;
}

} // namespace tarvelo
