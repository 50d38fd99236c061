#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace tarvelo::desktop {

// The program's entry as a StatusNotifierItem host (xfce4-panel, KDE Plasma, GNOME's
// AppIndicator extension) shows it: an org.kde.StatusNotifierItem on a session bus connection
// of its own, with its menu exported beside it as com.canonical.dbusmenu, and offered to the
// org.kde.StatusNotifierWatcher. The entry lives as long as this object: its connection, and
// with it the unique name the watcher knows it by, goes with it, and so the host drops it.
class StatusNotifierItem
{
public:
    struct Handlers
    {
        // A left click that the host passes on (Activate).
        std::function<void()> activate;
        // A host that has no menu to draw asks the program to open one (ContextMenu).
        std::function<void()> contextMenu;
        // The host is about to show the menu (AboutToShow).
        std::function<void()> aboutToShow;
        // The combination that runs an item, as dbusmenu's `shortcut` names it: modifiers
        // ("Control", "Alt", "Shift", "Super") and then the key; empty for none.
        std::function<QStringList(QAction *)> shortcutOf;
    };

    virtual ~StatusNotifierItem() = default;

    // The tip the host shows on the item.
    virtual void setToolTip(const QString &text) = 0;
    // Offers the item to the watcher that owns the name now: once when the item is made, and
    // again whenever another watcher takes the name (a panel that restarted).
    virtual void registerWithWatcher() = 0;
};

// An item with `icon`, exporting the actions of `menu` as they are at each question of the
// host: their captions (up to a tab) and the shortcut of each. A change of an action is sent
// to the host at once. Nothing without a session bus or a build without Qt D-Bus.
std::unique_ptr<StatusNotifierItem> makeStatusNotifierItem(const QIcon &icon, QMenu *menu,
                                                           StatusNotifierItem::Handlers handlers);

// Calls `changed` after the StatusNotifierWatcher's answer to whether a host is registered
// may have changed: when the watcher came, went or was replaced on the bus, or said a host
// registered or went; `watcherCame` is true when a new watcher took the name. Follows the
// watcher for as long as `context` lives. GUI thread only.
void followStatusNotifierWatcher(QObject *context, std::function<void(bool watcherCame)> changed);

} // namespace tarvelo::desktop
