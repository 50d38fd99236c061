#include "app/shutdown.h"

#include "desktop/tray.h"
#include "services/audioplayer.h"
#include "state/context.h"
#include "ui/dialogs.h"
#include "ui/mainwindow.h"
#include "ui/windowfade.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

namespace tarvelo {

namespace {

// True when the user lets the program end: at once while stopped, after an OK otherwise.
bool userAgreesToEnd(AppContext &ctx)
{
    if (ctx.player.GetPlayState() == 0)
        return true;
    return ctx.dialogs.askOkCancel(QStringLiteral("正在播放音乐，真的要退出吗？"),
                                   QStringLiteral("确认退出"));
}

} // namespace

bool confirmClose(AppContext &ctx)
{
    if (ctx.ending || !userAgreesToEnd(ctx))
        return false;
    // The question box handles events while it waits: a second request may have got past
    // the check above meanwhile.
    if (ctx.ending)
        return false;
    ctx.ending = true;
    ui::fadeOutWindow(ctx.window, ctx.clock);
    return true;
}

void exitCommand(AppContext &ctx)
{
    if (ctx.ending || !userAgreesToEnd(ctx))
        return;
    exitWithoutQuestion(ctx);
}

void exitWithoutQuestion(AppContext &ctx)
{
    // A question box handles events while it waits: the program may have begun to end.
    if (ctx.ending)
        return;
    ctx.ending = true;
    ui::fadeOutWindow(ctx.window, ctx.clock);
    ctx.tray.removeTrayIcon();
    endProgram(ctx);
}

bool confirmSessionEnd(AppContext &ctx)
{
    if (ctx.ending)
        return true;
    if (!userAgreesToEnd(ctx))
        return false;
    // The question box handles events while it waits: the program may have begun to end.
    if (ctx.ending)
        return true;
    ui::fadeOutWindow(ctx.window, ctx.clock);
    ctx.sessionEndWait.start(kSessionEndWaitMs);
    return true;
}

namespace {

// Ends the program on the application's quit request.
class SessionEndFilter final : public QObject
{
public:
    SessionEndFilter(AppContext &ctx)
        : QObject(&ctx.window)
        , ctx_(ctx)
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != QCoreApplication::instance() || event->type() != QEvent::Quit)
            return false;
        if (!ctx_.ending)
            finishShutdown(ctx_);
        return true;
    }

private:
    AppContext &ctx_;
};

} // namespace

void bindSessionEnd(AppContext &ctx)
{
    ctx.sessionEndWait.setSingleShot(true);
    QObject::connect(&ctx.sessionEndWait, &QTimer::timeout, &ctx.window, [&ctx] {
        if (!ctx.ending)
            ui::setWindowOpacity255(ctx.window, 255);
    });
    QCoreApplication::instance()->installEventFilter(new SessionEndFilter(ctx));
}

void finishShutdown(AppContext &ctx)
{
    ctx.tray.removeTrayIcon();
    endProgram(ctx);
}

void endProgram(AppContext &ctx)
{
    ctx.ending = true;
    ctx.sessionEndWait.stop();
    ctx.window.时钟_音量->stop();
    ctx.player.StopPlayback();
    QCoreApplication::exit(0);
}

} // namespace tarvelo
