#include "desktop/traymenu.h"

#include "app/context.h"
#include "desktop/hotkeys.h"
#include "desktop/tray.h"
#include "ui/mainwindow.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QPushButton>

namespace tarvelo::desktop {

namespace {

constexpr int kMenuOffset = 5;

} // namespace

void connectTray(AppContext &ctx)
{
    ctx.window.handlers.positionChanged = [&ctx] { hideWhenMinimised(ctx); };
    ctx.tray.onEvent = [&ctx](int type) { handleTrayEvent(ctx, type); };
}

void hideWhenMinimised(AppContext &ctx)
{
    // Hiding withdraws the window: it leaves the taskbar and stays minimised while hidden.
    if (ctx.window.isMinimized())
        ctx.window.hide();
}

void handleTrayEvent(AppContext &ctx, int type)
{
    if (type == 1)
        showMainWindow(ctx);
    else if (type == 3)
        showTrayMenu(ctx);
}

void showMainWindow(AppContext &ctx)
{
    ui::MainWindow &w = ctx.window;
    // The state is cleared before the window is mapped again, so that it comes back in its
    // normal place rather than mapped straight into the minimised state.
    if (w.isMinimized())
        w.setWindowState(w.windowState() & ~Qt::WindowMinimized);
    w.show();
    w.raise();
    w.activateWindow();
}

void showTrayMenu(AppContext &ctx)
{
    ui::MainWindow &w = ctx.window;
    // The item always names what the play button would do.
    w.托盘_暂停->setText(w.按钮_播放->text() + playPauseHint());
    QMenu *menu = w.菜单_图标右键;
    menu->popup(trayMenuPlace(menu->sizeHint(), QCursor::pos()));
}

QPoint trayMenuPlace(QSize size, QPoint pointer)
{
    return { pointer.x() - kMenuOffset - size.width(), pointer.y() - kMenuOffset };
}

} // namespace tarvelo::desktop
