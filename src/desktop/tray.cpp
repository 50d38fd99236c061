#include "desktop/tray.h"

#include "desktop/statusnotifieritem.h"
#include "desktop/x11selection.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

namespace tarvelo::desktop {

QString cutTrayTip(const QString &text)
{
    qsizetype bytes = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const char32_t c = text.at(end).isHighSurrogate() && end + 1 < text.size() &&
                                   text.at(end + 1).isLowSurrogate()
                               ? QChar::surrogateToUcs4(text.at(end), text.at(end + 1))
                               : text.at(end).unicode();
        const int units = c > 0xFFFF ? 2 : 1;
        const int size = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (bytes + size > kTrayTipMaxBytes)
            break;
        bytes += size;
        end += units;
    }
    return text.left(end);
}

int trayEventType(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return 1;
    case QSystemTrayIcon::DoubleClick:
        return 2;
    case QSystemTrayIcon::Context:
        return 3;
    default:
        return 0;
    }
}

namespace {

// How often the tray host is looked for: a host that comes or goes is seen within this.
constexpr int kHostWatchMs = 1000;

} // namespace

bool systemTrayHostPresent()
{
    // Not QSystemTrayIcon::isSystemTrayAvailable(): where a StatusNotifierWatcher runs, each
    // call of it introspects the watcher with a blocking call of up to 25 s, and a panel that
    // hangs would hold the program that long at every look. Neither question here waits on a
    // tray host: the X server answers for an XEmbed tray, the last answer of the watcher
    // stands for a StatusNotifierItem host.
    return statusNotifierHostPresent() || x11SelectionOwned("_NET_SYSTEM_TRAY_S0");
}

TrayIcon::TrayIcon(QIcon icon, std::function<bool()> hostPresent,
                   std::function<bool()> hostDrawsMenu)
    : image_(std::move(icon))
    , askHost_(std::move(hostPresent))
    , askDrawsMenu_(std::move(hostDrawsMenu))
{
    hostWatch_.setInterval(kHostWatchMs);
    QObject::connect(&hostWatch_, &QTimer::timeout, &hostWatch_, [this] { checkHost(); });
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::setHostMenu(QList<QAction *> items, std::function<void()> aboutToShow)
{
    menuItems_ = std::move(items);
    menuAboutToShow_ = std::move(aboutToShow);
}

void TrayIcon::setHostMenuShortcut(QAction *item, QStringList keys)
{
    shortcuts_.insert(item, std::move(keys));
}

void TrayIcon::offer(Kind kind)
{
    icon_.reset();
    item_.reset();
    menu_.reset();
    kind_ = kind;
    if (kind == Kind::Item)
        makeItem();
    else if (kind == Kind::XEmbed)
        makeXEmbedIcon();
}

void TrayIcon::makeItem()
{
    // Renamed before the host first reads them: the host may never say when it shows them.
    if (menuAboutToShow_)
        menuAboutToShow_();
    menu_ = std::make_unique<QMenu>();
    menu_->addActions(menuItems_);
    QObject::connect(menu_.get(), &QMenu::aboutToShow, menu_.get(), [this] {
        if (menuAboutToShow_)
            menuAboutToShow_();
    });
    StatusNotifierItem::Handlers handlers;
    handlers.activate = [this] {
        if (onEvent)
            onEvent(1);
    };
    handlers.contextMenu = [this] {
        if (onEvent)
            onEvent(3);
    };
    handlers.aboutToShow = [this] { emit menu_->aboutToShow(); };
    handlers.shortcutOf = [this](QAction *a) { return shortcuts_.value(a); };
    item_ = makeStatusNotifierItem(image_, menu_.get(), std::move(handlers));
    if (!item_)
        return;
    item_->setToolTip(tip_);
    item_->registerWithWatcher();
}

namespace {

// Whether Qt's XEmbed icon is there: Qt embeds one window of this class in the tray.
bool xembedIconMade()
{
    const QWidgetList widgets = QApplication::allWidgets();
    return std::any_of(widgets.begin(), widgets.end(), [](const QWidget *w) {
        return qstrcmp(w->metaObject()->className(), "QSystemTrayIconSys") == 0;
    });
}

// Qt decides once per process, at its first tray icon, whether its tray icons are XEmbed
// icons or StatusNotifierItems of its own: the latter when a StatusNotifierItem host was
// registered at that moment. An icon is made only while no such host is, but one may have
// come between the program's look and Qt's; Qt's icons are then D-Bus items for the rest of
// the run, which an XEmbed tray never shows and which would stand beside the program's own
// item.
bool qtMakesDBusIcons = false;

} // namespace

void TrayIcon::makeXEmbedIcon()
{
    if (qtMakesDBusIcons) {
        kind_ = Kind::None;
        return;
    }
    icon_ = std::make_unique<QSystemTrayIcon>(image_);
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, icon_.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         const int type = trayEventType(reason);
                         if (type != 0 && onEvent)
                             onEvent(type);
                     });
    icon_->setToolTip(tip_);
    const bool trayBefore = x11SelectionOwned("_NET_SYSTEM_TRAY_S0");
    icon_->show();
    // Qt embeds its XEmbed icon as it shows it, in the tray that owns the selection: a tray
    // there before and after that holds no such icon has been offered a D-Bus item instead.
    if (trayBefore && !xembedIconMade() && x11SelectionOwned("_NET_SYSTEM_TRAY_S0")) {
        qtMakesDBusIcons = true;
        icon_.reset();
        kind_ = Kind::None;
    }
}

void TrayIcon::setTrayTip(const QString &text)
{
    tip_ = cutTrayTip(text);
    if (!added_) {
        added_ = true;
        if (!followingWatcher_) {
            followingWatcher_ = true;
            followStatusNotifierWatcher(&watcherContext_,
                                        [this](bool watcherCame) { watcherChanged(watcherCame); });
        }
        hostPresent_ = askHost_();
        offer(!hostPresent_ ? Kind::None : askDrawsMenu_() ? Kind::Item : Kind::XEmbed);
        hostWatch_.start();
        return;
    }
    if (icon_)
        icon_->setToolTip(tip_);
    if (item_)
        item_->setToolTip(tip_);
}

void TrayIcon::removeTrayIcon()
{
    if (!added_)
        return;
    added_ = false;
    hostWatch_.stop();
    if (icon_)
        icon_->hide();
    offer(Kind::None);
}

void TrayIcon::checkHost()
{
    if (!added_)
        return;
    const bool present = askHost_();
    const bool cameOrWent = present != hostPresent_;
    hostPresent_ = present;
    const Kind wanted = !present ? Kind::None : askDrawsMenu_() ? Kind::Item : Kind::XEmbed;
    if (wanted != kind_)
        offer(wanted);
    if (cameOrWent && onHostChanged)
        onHostChanged(present);
}

void TrayIcon::watcherChanged(bool watcherCame)
{
    if (!added_)
        return;
    // A watcher that took the name knows nothing of the item the old one had.
    if (watcherCame && item_)
        item_->registerWithWatcher();
    checkHost();
}

QString TrayIcon::tip() const
{
    return added_ ? tip_ : QString();
}

} // namespace tarvelo::desktop
