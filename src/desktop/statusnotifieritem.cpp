/*
 * Publishes a tray entry on a session-bus connection of its own, as two objects: an
 * org.kde.StatusNotifierItem at /StatusNotifierItem and a com.canonical.dbusmenu menu at /MenuBar.
 * ItemModel is what both adaptors answer from: icon images made once, the tool tip, and the
 * QMenu's actions numbered 1, 2 … in order, along with the properties each entry was last sent as,
 * so that changes go out together in one ItemsPropertiesUpdated signal. Clicks and activations
 * from a host run later from the event loop, never inside the host's call. makeStatusNotifierItem
 * registers the marshalling types first, then builds the item, and gives nothing back when its
 * connection failed; registerWithWatcher then announces the item without waiting.
 */
#include "desktop/statusnotifieritem.h"

#include <QAction>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QHash>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QtEndian>

namespace tarvelo::desktop {

// One image of the icon: width, height, and ARGB32 pixels in network byte order (a(iiay)).
struct SniPixmap
{
    int width = 0;
    int height = 0;
    // Holds width * height * 4 bytes: each pixel's 32-bit ARGB value, most significant byte first,
    // as pixmapsOf fills it.
    QByteArray argb;
};
using SniPixmaps = QList<SniPixmap>;

// The item's tool tip: icon name, icon images, title and text ((sa(iiay)ss)).
struct SniToolTip
{
    QString iconName;
    SniPixmaps pixmaps;
    QString title;
    QString text;
};

// A menu entry with the entries under it ((ia{sv}av)).
struct MenuLayout
{
    int id = 0;
    QVariantMap properties;
    QList<MenuLayout> children;
};

// The properties of one entry ((ia{sv})).
struct MenuProperties
{
    int id = 0;
    QVariantMap properties;
};
using MenuPropertiesList = QList<MenuProperties>;

// Properties an entry no longer has ((ias)).
struct MenuRemovedProperties
{
    int id = 0;
    QStringList names;
};
using MenuRemovedPropertiesList = QList<MenuRemovedProperties>;

// One event of EventGroup ((isvu)).
struct MenuEvent
{
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
using MenuEventList = QList<MenuEvent>;

// dbusmenu's shortcut: key presses, each modifiers and then the key (aas).
using MenuShortcut = QList<QStringList>;

} // namespace tarvelo::desktop

// These let the structs ride inside QVariant, which qDBusRegisterMetaType needs and which
// MenuLayout uses to nest its children.
Q_DECLARE_METATYPE(tarvelo::desktop::SniPixmap)
Q_DECLARE_METATYPE(tarvelo::desktop::SniToolTip)
Q_DECLARE_METATYPE(tarvelo::desktop::MenuLayout)
Q_DECLARE_METATYPE(tarvelo::desktop::MenuProperties)
Q_DECLARE_METATYPE(tarvelo::desktop::MenuRemovedProperties)
Q_DECLARE_METATYPE(tarvelo::desktop::MenuEvent)

namespace tarvelo::desktop {

// Writer and reader must name the same fields in the same order; changing one side alone breaks
// the a(iiay) signature hosts expect.
QDBusArgument &operator<<(QDBusArgument &arg, const SniPixmap &p)
{
    arg.beginStructure();
    arg << p.width << p.height << p.argb;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, SniPixmap &p)
{
    arg.beginStructure();
    arg >> p.width >> p.height >> p.argb;
    arg.endStructure();
    return arg;
}

QDBusArgument &operator<<(QDBusArgument &arg, const SniToolTip &t)
{
    arg.beginStructure();
    arg << t.iconName << t.pixmaps << t.title << t.text;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, SniToolTip &t)
{
    arg.beginStructure();
    arg >> t.iconName >> t.pixmaps >> t.title >> t.text;
    arg.endStructure();
    return arg;
}

// Each child goes into the av array as a variant holding a whole MenuLayout, so the tree nests
// through variants. The element type is given before the loop so that an entry with no children
// still marshals as an empty av.
QDBusArgument &operator<<(QDBusArgument &arg, const MenuLayout &m)
{
    arg.beginStructure();
    arg << m.id << m.properties;
    arg.beginArray(qMetaTypeId<QDBusVariant>());
    for (const MenuLayout &child : m.children)
        arg << QDBusVariant(QVariant::fromValue(child));
    arg.endArray();
    arg.endStructure();
    return arg;
}

// The reverse: each variant child is unpacked with qdbus_cast, which comes back into this operator
// for the child's own children. Clearing first keeps a reused MenuLayout from carrying old
// entries.
const QDBusArgument &operator>>(const QDBusArgument &arg, MenuLayout &m)
{
    arg.beginStructure();
    arg >> m.id >> m.properties;
    arg.beginArray();
    m.children.clear();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        m.children.append(qdbus_cast<MenuLayout>(child.variant()));
    }
    arg.endArray();
    arg.endStructure();
    return arg;
}

QDBusArgument &operator<<(QDBusArgument &arg, const MenuProperties &p)
{
    arg.beginStructure();
    arg << p.id << p.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, MenuProperties &p)
{
    arg.beginStructure();
    arg >> p.id >> p.properties;
    arg.endStructure();
    return arg;
}

QDBusArgument &operator<<(QDBusArgument &arg, const MenuRemovedProperties &p)
{
    arg.beginStructure();
    arg << p.id << p.names;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, MenuRemovedProperties &p)
{
    arg.beginStructure();
    arg >> p.id >> p.names;
    arg.endStructure();
    return arg;
}

// The event's data goes out as whatever variant the host sent, and the timestamp as u.
QDBusArgument &operator<<(QDBusArgument &arg, const MenuEvent &e)
{
    arg.beginStructure();
    arg << e.id << e.eventId << e.data << e.timestamp;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, MenuEvent &e)
{
    arg.beginStructure();
    arg >> e.id >> e.eventId >> e.data >> e.timestamp;
    arg.endStructure();
    return arg;
}

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kMenuPath = QStringLiteral("/MenuBar");

// The static local's initialiser runs once per process, and C++ makes that one run thread-safe;
// every later call does nothing. The adaptors' properties and signals need these types, so this
// has to run before any item is built.
void registerTypes()
{
    static const bool done = [] {
        qDBusRegisterMetaType<SniPixmap>();
        qDBusRegisterMetaType<SniPixmaps>();
        qDBusRegisterMetaType<SniToolTip>();
        qDBusRegisterMetaType<MenuLayout>();
        qDBusRegisterMetaType<MenuProperties>();
        qDBusRegisterMetaType<MenuPropertiesList>();
        qDBusRegisterMetaType<MenuRemovedProperties>();
        qDBusRegisterMetaType<MenuRemovedPropertiesList>();
        qDBusRegisterMetaType<MenuEvent>();
        qDBusRegisterMetaType<MenuEventList>();
        qDBusRegisterMetaType<MenuShortcut>();
        // The adaptors' signatures name the lists by these names, which Qt D-Bus looks up.
        qRegisterMetaType<SniPixmaps>("tarvelo::desktop::SniPixmaps");
        qRegisterMetaType<MenuPropertiesList>("tarvelo::desktop::MenuPropertiesList");
        qRegisterMetaType<MenuRemovedPropertiesList>("tarvelo::desktop::MenuRemovedPropertiesList");
        qRegisterMetaType<MenuEventList>("tarvelo::desktop::MenuEventList");
        return true;
    }();
    (void)done;
}

// The icon at the sizes panels draw, in the item's pixel format.
SniPixmaps pixmapsOf(const QIcon &icon)
{
    SniPixmaps pixmaps;
    // A size whose image comes out null is skipped, so the list may be shorter than six or even
    // empty.
    for (const int size : { 16, 22, 24, 32, 48, 64 }) {
        const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull())
            continue;
        SniPixmap p { image.width(), image.height(), {} };
        // For a 22 x 22 image this is 22 * 22 * 4 = 1936 bytes; the cast makes the product be
        // computed in qsizetype.
        p.argb.resize(static_cast<qsizetype>(image.width()) * image.height() * 4);
        auto *out = reinterpret_cast<uchar *>(p.argb.data());
        for (int y = 0; y < image.height(); ++y) {
            // Format_ARGB32 keeps each pixel as a native quint32 0xAARRGGBB; qToBigEndian writes
            // it as the bytes A, R, G, B whatever the machine's byte order.
            const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x, out += 4)
                qToBigEndian(line[x], out);
        }
        pixmaps.append(p);
    }
    return pixmaps;
}

// What the item and its menu are made of, shared by the two adaptors.
class ItemModel final : public QObject
{
    Q_OBJECT

public:
    // Only the actions the menu has at this moment are followed. sent_ starts from their current
    // properties, so the first flush reports only what changed afterwards.
    ItemModel(const QIcon &icon, QMenu *menu, StatusNotifierItem::Handlers handlers)
        : pixmaps(pixmapsOf(icon))
        , menu_(menu)
        , handlers_(std::move(handlers))
    {
        const QList<QAction *> actions = menu_->actions();
        for (QAction *a : actions) {
            connect(a, &QAction::changed, this, &ItemModel::actionChanged);
            connect(a, &QAction::visibleChanged, this, &ItemModel::actionChanged);
            connect(a, &QAction::enabledChanged, this, &ItemModel::actionChanged);
        }
        for (int id = 1; id <= actions.size(); ++id)
            sent_.insert(id, propertiesOf(id));
    }

    // Made once from the icon here and never redrawn.
    const SniPixmaps pixmaps;
    // Set by BusItem::setToolTip, which also tells hosts to read it again.
    QString tip;

    // The menu's entries: 0 the root, then 1, 2 … for its actions in order.
    QAction *action(int id) const
    {
        // menu_ does not own the menu; once the menu is gone this yields nullptr and entries()
        // yields 0, so hosts see an empty root. With three actions, id 3 is actions.at(2) and id 4
        // is nullptr.
        const QList<QAction *> actions = menu_ ? menu_->actions() : QList<QAction *>();
        return id >= 1 && id <= actions.size() ? actions.at(id - 1) : nullptr;
    }
    int entries() const { return menu_ ? static_cast<int>(menu_->actions().size()) : 0; }

    // An unknown id answers with an empty map. A label such as "Open_file\tCtrl+O" goes out as
    // "Open__file", and the shortcut, if any, comes from the handlers.
    QVariantMap propertiesOf(int id) const
    {
        if (id == 0)
            return { { QStringLiteral("children-display"), QStringLiteral("submenu") } };
        const QAction *a = action(id);
        if (!a)
            return {};
        if (a->isSeparator())
            return { { QStringLiteral("type"), QStringLiteral("separator") },
                     { QStringLiteral("visible"), a->isVisible() } };
        // The hint after the tab goes out as the shortcut, which hosts draw in a column of
        // their own; an underscore in a label would mark a mnemonic.
        QString label = a->text().section(QLatin1Char('\t'), 0, 0);
        label.replace(QLatin1Char('_'), QStringLiteral("__"));
        QVariantMap p { { QStringLiteral("label"), label },
                        { QStringLiteral("enabled"), a->isEnabled() },
                        { QStringLiteral("visible"), a->isVisible() } };
        const QStringList keys =
            handlers_.shortcutOf ? handlers_.shortcutOf(const_cast<QAction *>(a)) : QStringList();
        // The keys go out as a single press in the aas list; with no keys the entry has no
        // shortcut property at all.
        if (!keys.isEmpty())
            p.insert(QStringLiteral("shortcut"), QVariant::fromValue(MenuShortcut { keys }));
        return p;
    }

    // Only the root has children. A depth of 0 lists none; any other depth, -1 included (it
    // becomes -2, still nonzero), lists every action once. Asking for parent 2 gives entry 2
    // alone.
    MenuLayout layout(int id, int depth, const QStringList &names) const
    {
        MenuLayout m { id, filtered(propertiesOf(id), names), {} };
        if (id == 0 && depth != 0) {
            for (int child = 1; child <= entries(); ++child)
                m.children.append(layout(child, depth - 1, names));
        }
        return m;
    }

    // No names means every property. Otherwise only the named keys remain; erase returns the next
    // iterator, which keeps the loop valid.
    static QVariantMap filtered(QVariantMap properties, const QStringList &names)
    {
        if (names.isEmpty())
            return properties;
        for (auto it = properties.begin(); it != properties.end();)
            it = names.contains(it.key()) ? std::next(it) : properties.erase(it);
        return properties;
    }

    void clicked(int id)
    {
        // Later, not inside the host's call: a command may wait for the user (the exit's
        // question), and the host would wait for its answer meanwhile.
        QPointer<QAction> a = action(id);
        // The QPointer and the timer's context drop the click if the action is deleted before it
        // runs; enabled state and separators are checked at click time.
        if (a && a->isEnabled() && !a->isSeparator())
            QTimer::singleShot(0, a, [a] {
                if (a)
                    a->trigger();
            });
    }
    // The model is the timer's context, so a handler never runs after the model is gone; an empty
    // handler is ignored.
    void run(const std::function<void()> &handler)
    {
        if (handler)
            QTimer::singleShot(0, this, handler);
    }
    void aboutToShow()
    {
        if (handlers_.aboutToShow)
            handlers_.aboutToShow();
    }
    const StatusNotifierItem::Handlers &handlers() const { return handlers_; }

signals:
    // The entries whose properties differ from what the host was last told.
    void propertiesChanged(const tarvelo::desktop::MenuPropertiesList &changed);

private:
    // QAction::changed, visibleChanged and enabledChanged may all fire for a single edit; they
    // share one pending pass.
    void actionChanged()
    {
        // Several changes in a row go out as one signal.
        if (flushPending_)
            return;
        flushPending_ = true;
        QTimer::singleShot(0, this, [this] {
            flushPending_ = false;
            MenuPropertiesList changed;
            // Each entry is compared with what was last sent, and sent_ is brought up to date, so
            // only real differences go out: three actions changing in one pass give one signal
            // with three entries, and a change back to the sent value gives none.
            for (int id = 1; id <= entries(); ++id) {
                QVariantMap now = propertiesOf(id);
                if (sent_.value(id) != now) {
                    sent_.insert(id, now);
                    changed.append({ id, now });
                }
            }
            if (!changed.isEmpty())
                emit propertiesChanged(changed);
        });
    }

    QPointer<QMenu> menu_;
    StatusNotifierItem::Handlers handlers_;
    // Keyed by entry id, from 1.
    QHash<int, QVariantMap> sent_;
    bool flushPending_ = false;
};

// org.kde.StatusNotifierItem
class ItemAdaptor final : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ none)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QString IconName READ none)
    Q_PROPERTY(tarvelo::desktop::SniPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ none)
    Q_PROPERTY(tarvelo::desktop::SniPixmaps OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ none)
    Q_PROPERTY(tarvelo::desktop::SniPixmaps AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ none)
    Q_PROPERTY(tarvelo::desktop::SniToolTip ToolTip READ toolTip)

public:
    ItemAdaptor(QObject *holder, ItemModel &model)
        : QDBusAbstractAdaptor(holder)
        , model_(model)
    {}

    // Every property is read again at each question, so values come from the model as it is now.
    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QStringLiteral("tarvelo"); }
    QString title() const { return QStringLiteral("Tarvelo"); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    // Serves every icon-name property with an empty string, leaving hosts to use the pixmaps.
    QString none() const { return {}; }
    QDBusObjectPath menu() const { return QDBusObjectPath(kMenuPath); }
    // A left click is the item's own (Activate, the window back), not the menu's: hosts that
    // read this open the menu on a right click only.
    bool itemIsMenu() const { return false; }
    SniPixmaps iconPixmap() const { return model_.pixmaps; }
    SniPixmaps noPixmaps() const { return {}; }
    // Only the title part carries the text; icon and body stay empty.
    SniToolTip toolTip() const { return { {}, {}, model_.tip, {} }; }

public slots:
    // The click position is ignored; the handler runs later through ItemModel::run.
    // SecondaryActivate, Scroll and ProvideXdgActivationToken do nothing.
    void Activate(int, int) { model_.run(model_.handlers().activate); }
    void SecondaryActivate(int, int) {}
    void ContextMenu(int, int) { model_.run(model_.handlers().contextMenu); }
    void Scroll(int, const QString &) {}
    void ProvideXdgActivationToken(const QString &) {}

signals:
    // Declared so that the interface lists them; NewToolTip is sent by hand in setToolTip.
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString &status);
    void NewMenu();

private:
    ItemModel &model_;
};

// com.canonical.dbusmenu
class MenuAdaptor final : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    MenuAdaptor(QObject *holder, ItemModel &model, QDBusConnection bus)
        : QDBusAbstractAdaptor(holder)
        , model_(model)
    {
        // Marshalled here, on the GUI thread that made the entries: the adaptor's relay of
        // the signal would marshal them on Qt D-Bus's own thread, handed over under Qt's
        // futex-based lock, which ThreadSanitizer does not see.
        connect(&model, &ItemModel::propertiesChanged, this,
                [bus](const MenuPropertiesList &changed) mutable {
                    QDBusMessage signal = QDBusMessage::createSignal(
                        kMenuPath, QStringLiteral("com.canonical.dbusmenu"),
                        QStringLiteral("ItemsPropertiesUpdated"));
                    // The removed list always goes out empty: each changed entry carries its whole
                    // property map.
                    signal << QVariant::fromValue(changed)
                           << QVariant::fromValue(MenuRemovedPropertiesList {});
                    bus.send(signal);
                });
    }

    // The dbusmenu protocol version served.
    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    // The revision returned here goes out as the reply's first value, with the layout as the
    // second.
    uint GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames,
                   tarvelo::desktop::MenuLayout &layout)
    {
        layout = model_.layout(parentId, recursionDepth, propertyNames);
        return kRevision;
    }
    tarvelo::desktop::MenuPropertiesList GetGroupProperties(const QList<int> &ids,
                                                            const QStringList &propertyNames)
    {
        MenuPropertiesList list;
        // An id with no entry gets an empty map rather than an error.
        for (const int id : ids)
            list.append({ id, ItemModel::filtered(model_.propertiesOf(id), propertyNames) });
        return list;
    }
    QDBusVariant GetProperty(int id, const QString &name)
    {
        // An unknown id or name gives a default-constructed QVariant inside the reply.
        return QDBusVariant(model_.propertiesOf(id).value(name));
    }
    void Event(int id, const QString &eventId, const QDBusVariant &, uint)
    {
        // Only "clicked" is acted on; data and timestamp are unused.
        if (eventId == QLatin1String("clicked"))
            model_.clicked(id);
    }
    QList<int> EventGroup(const tarvelo::desktop::MenuEventList &events)
    {
        QList<int> unknown;
        for (const MenuEvent &e : events) {
            // The root (id 0) counts as known. With four actions, events for 2 and 7 click entry 2
            // and answer [7].
            if (e.id != 0 && !model_.action(e.id))
                unknown.append(e.id);
            else if (e.eventId == QLatin1String("clicked"))
                model_.clicked(e.id);
        }
        return unknown;
    }
    bool AboutToShow(int)
    {
        // The items read the current state at every question anyway; this renames them now
        // for a host that reads only what it was sent.
        model_.aboutToShow();
        // False: no layout needs updating after the show.
        return false;
    }
    QList<int> AboutToShowGroup(const QList<int> &, QList<int> &idErrors)
    {
        model_.aboutToShow();
        // Nothing needs updating and no id is in error.
        idErrors = {};
        return {};
    }

signals:
    void ItemsPropertiesUpdated(const tarvelo::desktop::MenuPropertiesList &updatedProps,
                                const tarvelo::desktop::MenuRemovedPropertiesList &removedProps);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    // The menu's items are made once and never change in number or order.
    static constexpr uint kRevision = 1;
    ItemModel &model_;
};

// Each item lives on a connection of its own, named "tarvelo-tray-N" with N counting items made,
// so dropping the connection takes the item off the bus. The members' order matters:
// connectionName_ must be set before bus_ uses it, and the holders, declared after model_, are
// destroyed first, so the adaptors that refer to the model go before it.
class BusItem final : public StatusNotifierItem
{
public:
    BusItem(const QIcon &icon, QMenu *menu, Handlers handlers)
        : connectionName_(QStringLiteral("tarvelo-tray-%1").arg(++made_))
        , bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_))
        , model_(icon, menu, std::move(handlers))
    {
        new ItemAdaptor(&itemHolder_, model_);
        new MenuAdaptor(&menuHolder_, model_, bus_);
        // Registration results go unchecked; makeStatusNotifierItem judges the item by connected()
        // alone.
        bus_.registerObject(kItemPath, &itemHolder_, QDBusConnection::ExportAdaptors);
        bus_.registerObject(kMenuPath, &menuHolder_, QDBusConnection::ExportAdaptors);
    }
    ~BusItem() override
    {
        bus_.unregisterObject(kMenuPath);
        bus_.unregisterObject(kItemPath);
        // The unique name goes with the connection: the watcher and its hosts drop the item.
        QDBusConnection::disconnectFromBus(connectionName_);
    }

    bool connected() const { return bus_.isConnected(); }

    // The same text sends nothing; NewToolTip carries no arguments, so hosts read ToolTip again.
    void setToolTip(const QString &text) override
    {
        if (model_.tip == text)
            return;
        model_.tip = text;
        const QDBusMessage changed = QDBusMessage::createSignal(
            kItemPath, QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("NewToolTip"));
        bus_.send(changed);
    }

    void registerWithWatcher() override
    {
        // By the connection's unique name: the watcher then finds the item at its usual path.
        // Not waited for: a watcher that hangs must not hold the program up.
        QDBusMessage call =
            QDBusMessage::createMethodCall(kWatcher, QStringLiteral("/StatusNotifierWatcher"),
                                           kWatcher, QStringLiteral("RegisterStatusNotifierItem"));
        // baseService is the connection's unique name, of the form ":1.42".
        call << bus_.baseService();
        // The reply is never looked at.
        bus_.asyncCall(call);
    }

private:
    static inline int made_ = 0;
    const QString connectionName_;
    QDBusConnection bus_;
    ItemModel model_;
    QObject itemHolder_;
    QObject menuHolder_;
};

} // namespace

std::unique_ptr<StatusNotifierItem> makeStatusNotifierItem(const QIcon &icon, QMenu *menu,
                                                           StatusNotifierItem::Handlers handlers)
{
    // The types must be known before the adaptors are made. When the connection failed, the item
    // is destroyed here, which unregisters its objects and drops its connection.
    registerTypes();
    auto item = std::make_unique<BusItem>(icon, menu, std::move(handlers));
    if (!item->connected())
        return nullptr;
    return item;
}

} // namespace tarvelo::desktop

#include "statusnotifieritem.moc"
