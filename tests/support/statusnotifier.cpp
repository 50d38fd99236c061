/*
 * Reads the program's tray item over the session bus as a host would. itemOf finds the item in the
 * watcher's registered list by matching each entry's bus owner PID, and itemProperty fetches item
 * properties through org.freedesktop.DBus.Properties. The menu helpers call com.canonical.dbusmenu
 * at the object path that the item's Menu property gives. waitForItemWithMenu joins these steps:
 * it polls until the item appears, then checks that a menu is exported. menuLayout, aboutToShow
 * and clickItem all need the Item and the menu path that it hands back.
 */
#include "statusnotifier.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QStringList>
#include <QThread>

namespace tarvelo::testing {

// The same string serves as the watcher's bus name and as its interface name, as itemOf and
// hostRegistered pass it for both.
const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kDbusMenu = QStringLiteral("com.canonical.dbusmenu");

std::optional<Item> itemOf(qint64 pid)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusInterface watcher(kWatcher, QStringLiteral("/StatusNotifierWatcher"), kWatcher, bus);
    const QStringList items = watcher.property("RegisteredStatusNotifierItems").toStringList();
    for (const QString &entry : items) {
        // An entry splits at its first slash: "name/path" gives the name and the path from the
        // slash on, while a bare name gets the default path /StatusNotifierItem.
        const qsizetype slash = entry.indexOf(QLatin1Char('/'));
        Item item { slash < 0 ? entry : entry.left(slash),
                    slash < 0 ? QStringLiteral("/StatusNotifierItem") : entry.mid(slash) };
        // GNOME's AppIndicator extension writes "name@/path".
        if (item.service.endsWith(QLatin1Char('@')))
            item.service.chop(1);
        // The first entry whose bus name is owned by process pid is returned; no match gives
        // nullopt.
        if (bus.interface()->servicePid(item.service).value() == pid)
            return item;
    }
    return std::nullopt;
}

QVariant itemProperty(const Item &item, const char *name)
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        item.service, item.path, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << QLatin1String(name);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get);
    // An error reply or one without arguments yields an invalid QVariant, so menuPathOf then gives
    // an empty path.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Get answers with the value wrapped in a D-Bus variant, which is unwrapped here.
    return reply.arguments().first().value<QDBusVariant>().variant();
}

QString menuPathOf(const Item &item)
{
    return itemProperty(item, "Menu").value<QDBusObjectPath>().path();
}

// The tool tip is (icon name, icon pixmaps, title, text).
QString toolTipOf(const Item &item)
{
    const QDBusArgument arg = itemProperty(item, "ToolTip").value<QDBusArgument>();
    QString iconName, title, text;
    // The structure is read strictly in order, so the icon pixmaps (width, height and bytes each)
    // must be consumed and dropped before the title and text can be reached.
    arg.beginStructure();
    arg >> iconName;
    arg.beginArray();
    while (!arg.atEnd()) {
        int width = 0, height = 0;
        QByteArray pixels;
        arg.beginStructure();
        arg >> width >> height >> pixels;
        arg.endStructure();
    }
    arg.endArray();
    arg >> title >> text;
    arg.endStructure();
    return title;
}

QString labelOf(const QVariantMap &properties)
{
    return properties.value(QStringLiteral("type")) == QStringLiteral("separator")
               ? QStringLiteral("-")
               : properties.value(QStringLiteral("label")).toString();
}

namespace {

// dbusmenu's shortcut (aas) as "Shift+Page_Down".
QString shortcutText(const QVariant &value)
{
    // An entry without a shortcut property passes an invalid QVariant, which cannot convert, so
    // its shortcut is empty.
    if (!value.canConvert<QDBusArgument>())
        return {};
    const QDBusArgument arg = value.value<QDBusArgument>();
    QStringList presses;
    arg.beginArray();
    while (!arg.atEnd()) {
        QStringList keys;
        arg >> keys;
        // Each press becomes its keys joined by "+", and presses are joined by ",":
        // [["Control","K"],["Control","S"]] gives "Control+K,Control+S".
        presses << keys.join(QLatin1Char('+'));
    }
    arg.endArray();
    return presses.join(QLatin1Char(','));
}

MenuEntry readEntry(const QDBusArgument &arg)
{
    MenuEntry e;
    QVariantMap properties;
    arg.beginStructure();
    arg >> e.id >> properties;
    // A layout node is (id, properties, children), each child a variant holding another such node,
    // so children are read recursively before this structure is closed.
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        e.children.append(readEntry(child.variant().value<QDBusArgument>()));
    }
    arg.endArray();
    arg.endStructure();
    e.label = labelOf(properties);
    e.shortcut = shortcutText(properties.value(QStringLiteral("shortcut")));
    return e;
}

} // namespace

QList<MenuEntry> menuLayout(const Item &item, const QString &menuPath)
{
    QDBusMessage call = QDBusMessage::createMethodCall(item.service, menuPath, kDbusMenu,
                                                       QStringLiteral("GetLayout"));
    // Parent 0 is the root, depth -1 asks for the whole tree, and an empty property list asks for
    // every property.
    call << 0 << -1 << QStringList();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    // The reply must be exactly the layout revision and the root node; anything else gives an
    // empty list.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return {};
    // The root stands for the menu itself, so its children are the top-level entries.
    return readEntry(reply.arguments().at(1).value<QDBusArgument>()).children;
}

std::string labelsOf(const QList<MenuEntry> &entries)
{
    QStringList labels;
    for (const MenuEntry &e : entries)
        labels << e.label;
    return labels.join(QStringLiteral(" | ")).toStdString();
}

void aboutToShow(const Item &item, const QString &menuPath)
{
    QDBusMessage call = QDBusMessage::createMethodCall(item.service, menuPath, kDbusMenu,
                                                       QStringLiteral("AboutToShow"));
    // AboutToShow is sent for the root id 0, and its reply is not examined.
    call << 0;
    QDBusConnection::sessionBus().call(call);
}

void clickItem(const Item &item, const QString &menuPath, int id)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(item.service, menuPath, kDbusMenu, QStringLiteral("Event"));
    // Event takes the entry id, the event name, a variant payload and a timestamp; payload and
    // timestamp are zero here.
    call << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0))
         << static_cast<uint>(0);
    QDBusConnection::sessionBus().call(call);
}

std::optional<Item> waitForItemWithMenu(qint64 pid, QString &menuPath, std::string &failure,
                                        int timeoutMs)
{
    std::optional<Item> item;
    QDeadlineTimer deadline(timeoutMs);
    // itemOf runs once before the deadline is first checked, then again every 50 ms until it finds
    // the item or timeoutMs passes.
    while (!(item = itemOf(pid)) && !deadline.hasExpired())
        QThread::msleep(50);
    if (!item) {
        failure = "the watcher lists no item of the program";
        return std::nullopt;
    }
    menuPath = menuPathOf(*item);
    // An empty path comes from an unreadable Menu property; "/NO_DBUSMENU" is the path an item
    // gives for having no menu.
    if (menuPath.isEmpty() || menuPath == QLatin1String("/NO_DBUSMENU")) {
        failure = "the item exports no menu: '" + menuPath.toStdString() + "'";
        return std::nullopt;
    }
    return item;
}

bool hostRegistered()
{
    QDBusInterface watcher(kWatcher, QStringLiteral("/StatusNotifierWatcher"), kWatcher,
                           QDBusConnection::sessionBus());
    return watcher.property("IsStatusNotifierHostRegistered").toBool();
}

bool activateItem(const Item &item)
{
    QDBusMessage call = QDBusMessage::createMethodCall(item.service, item.path,
                                                       QStringLiteral("org.kde.StatusNotifierItem"),
                                                       QStringLiteral("Activate"));
    // Activate takes the click's x and y, both zero here; only an error-free reply counts as true.
    call << 0 << 0;
    return QDBusConnection::sessionBus().call(call).type() == QDBusMessage::ReplyMessage;
}

} // namespace tarvelo::testing
