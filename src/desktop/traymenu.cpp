#include "desktop/traymenu.h"

#include "desktop/hotkeys.h"
#include "desktop/taskbar.h"
#include "desktop/tray.h"
#include "state/context.h"
#include "ui/mainwindow.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

namespace tarvelo::desktop {

namespace {

constexpr int kMenuOffset = 5;

// Qt closes every popup of a program that becomes inactive. A right click on the icon the
// moment the window has been minimised finds the window's loss of activation still on its
// way (on X11 Qt reports it a moment after the window has gone), so the menu would open and
// close at once. A menu that this closes is opened again where it was, once.
class TrayMenuKeeper final : public QObject
{
public:
    explicit TrayMenuKeeper(QMenu *menu)
        : QObject(menu)
    {
        connect(menu, &QMenu::aboutToShow, this, [this] {
            // Active, but with no shown window of the program's holding the focus: the loss
            // of activation is on its way.
            const QWindow *focus = QGuiApplication::focusWindow();
            deactivationPending_ = QGuiApplication::applicationState() == Qt::ApplicationActive &&
                                   (!focus || !focus->isVisible());
        });
        connect(menu, &QMenu::aboutToHide, this, [this, menu] {
            // Qt has already counted the program inactive when it closes the popups for it; a
            // close by the user (an item, Esc, a click elsewhere) comes while it is still
            // active.
            const bool byDeactivation =
                deactivationPending_ &&
                QGuiApplication::applicationState() != Qt::ApplicationActive;
            deactivationPending_ = false;
            if (byDeactivation)
                QTimer::singleShot(0, menu, [menu, at = menu->pos()] { menu->popup(at); });
        });
    }

private:
    bool deactivationPending_ = false;
};

// A hotkey as the exported menu's `shortcut` names it: the modifiers, then the key. The hosts
// read key names differently: those built on libdbusmenu (xfce4-panel) by GDK's names
// ("Page_Down"), KDE Plasma's by Qt's ("PgDown"); Pause and End are the same in both.
QStringList menuShortcut(const Hotkey &h)
{
    const bool qtNames = qEnvironmentVariable("XDG_CURRENT_DESKTOP")
                             .split(QLatin1Char(':'))
                             .contains(QLatin1String("KDE"), Qt::CaseInsensitive);
    QStringList keys;
    if (h.modifiers & kModCtrl)
        keys << QStringLiteral("Control");
    if (h.modifiers & kModAlt)
        keys << QStringLiteral("Alt");
    if (h.modifiers & kModShift)
        keys << QStringLiteral("Shift");
    switch (h.key) {
    case kKeyPause:
        return keys << QStringLiteral("Pause");
    case kKeyPageUp:
        return keys << (qtNames ? QStringLiteral("PgUp") : QStringLiteral("Page_Up"));
    case kKeyPageDown:
        return keys << (qtNames ? QStringLiteral("PgDown") : QStringLiteral("Page_Down"));
    case kKeyEnd:
        return keys << QStringLiteral("End");
    default:
        return {};
    }
}

} // namespace

void connectTray(AppContext &ctx)
{
    new TrayMenuKeeper(ctx.window.菜单_图标右键);
    // A host that draws the entry's menu itself shows the tray menu's own items, so their
    // captions and commands are the ones the menu has; the hints go with them as shortcuts.
    ctx.tray.setHostMenu(ctx.window.菜单_图标右键->actions(), [&ctx] { refreshTrayMenu(ctx); });
    for (const Hotkey &h : kHotkeys)
        ctx.tray.setHostMenuShortcut(ctx.window.*h.trayItem, menuShortcut(h));
    // The exported menu is read by hosts that never say when they show it: its first item
    // follows the play button's caption at once.
    ctx.window.handlers.playCaptionChanged = [&ctx] { refreshTrayMenu(ctx); };
    ctx.window.handlers.positionChanged = [&ctx] { hideWhenMinimised(ctx); };
    ctx.tray.onEvent = [&ctx](int type) { handleTrayEvent(ctx, type); };
    ctx.tray.onHostChanged = [&ctx](bool present) {
        if (!present)
            bringBackFromTray(ctx);
    };
}

void hideWhenMinimised(AppContext &ctx)
{
    // Hiding withdraws the window: it leaves the taskbar and stays minimised while hidden.
    // Without an icon a host shows, nothing would lead back to it: it stays an ordinary
    // minimised window with its taskbar entry.
    if (!ctx.window.isMinimized())
        return;
    // Asked now rather than at the last look: a host may have come within the last second.
    ctx.tray.checkHost();
    if (ctx.tray.shown())
        ctx.window.hide();
}

void bringBackFromTray(AppContext &ctx)
{
    ui::MainWindow &w = ctx.window;
    if (ctx.ending || w.isVisible() || !w.isMinimized())
        return;
    mapNextTime(w, true);
    w.showMinimized();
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
    mapNextTime(w, false);
    if (w.isMinimized())
        w.setWindowState(w.windowState() & ~Qt::WindowMinimized);
    w.show();
    w.raise();
    w.activateWindow();
}

void refreshTrayMenu(AppContext &ctx)
{
    ui::MainWindow &w = ctx.window;
    // The item always names what the play button would do.
    w.托盘_暂停->setText(w.按钮_播放->text() + playPauseHint());
}

void showTrayMenu(AppContext &ctx)
{
    refreshTrayMenu(ctx);
    QMenu *menu = ctx.window.菜单_图标右键;
    menu->popup(trayMenuPlace(menu->sizeHint(), QCursor::pos()));
}

QPoint trayMenuPlace(QSize size, QPoint pointer)
{
    return { pointer.x() - kMenuOffset - size.width(), pointer.y() - kMenuOffset };
}

} // namespace tarvelo::desktop
