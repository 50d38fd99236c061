#pragma once

// The program's StatusNotifierItem as a tray host sees it over the session bus: the item the
// watcher lists, its properties, and the menu it exports over com.canonical.dbusmenu.

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <string>

namespace tarvelo::testing {

// An item as the watcher lists it: a bus name, with the item's object path after it (after
// an "@" from GNOME's AppIndicator extension) or, from some watchers, alone.
struct Item
{
    QString service;
    QString path;
};

// The item of the process `pid`, when the watcher lists one.
std::optional<Item> itemOf(qint64 pid);
// Waits up to `timeoutMs` for the watcher to list an item of the process `pid` that exports
// a menu, and gives its menu's object path in `menuPath`. Nothing, with what came instead in
// `failure`, when none does.
std::optional<Item> waitForItemWithMenu(qint64 pid, QString &menuPath, std::string &failure,
                                        int timeoutMs = 10000);
// Whether a host is registered with the watcher.
bool hostRegistered();
// A property of the item, as its host reads it.
QVariant itemProperty(const Item &item, const char *name);
// The object path of the item's menu ("/NO_DBUSMENU" for none).
QString menuPathOf(const Item &item);
// The title of the item's tool tip.
QString toolTipOf(const Item &item);
// Calls Activate on the item, as a host does on a click that restores; true when it answered.
bool activateItem(const Item &item);

// An entry of a com.canonical.dbusmenu layout: its id, its label ("-" for a separator), its
// shortcut (the keys of each press joined by "+", "" for none) and the entries under it.
struct MenuEntry
{
    int id = 0;
    QString label;
    QString shortcut;
    QList<MenuEntry> children;
};

// The label of a dbusmenu entry with these properties: "-" for a separator.
QString labelOf(const QVariantMap &properties);

// The menu's items as GetLayout gives them.
QList<MenuEntry> menuLayout(const Item &item, const QString &menuPath);
// The labels one after another, " | " between them, as a failure shows them.
std::string labelsOf(const QList<MenuEntry> &entries);
// Tells the item that its menu is about to be shown, as a host does before it shows it.
void aboutToShow(const Item &item, const QString &menuPath);
// Sends the "clicked" event of the entry `id`, as a host does when it is chosen.
void clickItem(const Item &item, const QString &menuPath, int id);

} // namespace tarvelo::testing
