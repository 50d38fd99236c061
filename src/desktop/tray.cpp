#include "desktop/tray.h"

#include "desktop/x11selection.h"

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

void TrayIcon::offer()
{
    icon_.reset();
    menu_.reset();
    // The kind of host is asked before the entry is made, and Qt picks the kind of entry as
    // it is made: should a watcher come or go between the two, the next look finds the
    // answer changed and makes the entry again.
    if (!menuItems_.isEmpty() && askDrawsMenu_()) {
        menu_ = std::make_unique<QMenu>();
        menu_->addActions(menuItems_);
        // Qt's D-Bus menu passes the host's AboutToShow on as aboutToShow.
        QObject::connect(menu_.get(), &QMenu::aboutToShow, menu_.get(), [this] {
            if (menuAboutToShow_)
                menuAboutToShow_();
        });
    }
    icon_ = std::make_unique<QSystemTrayIcon>(image_);
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, icon_.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         const int type = trayEventType(reason);
                         if (type != 0 && onEvent)
                             onEvent(type);
                     });
    // Given before the entry is shown, the menu is part of the item the host first reads:
    // hosts read the item's menu when it registers, not later.
    if (menu_)
        icon_->setContextMenu(menu_.get());
    icon_->setToolTip(tip_);
    icon_->show();
}

void TrayIcon::setTrayTip(const QString &text)
{
    tip_ = cutTrayTip(text);
    if (!icon_) {
        offer();
        hostPresent_ = askHost_();
        hostWatch_.start();
        return;
    }
    icon_->setToolTip(tip_);
}

void TrayIcon::removeTrayIcon()
{
    if (!icon_)
        return;
    hostWatch_.stop();
    icon_->hide();
    icon_.reset();
    menu_.reset();
}

void TrayIcon::checkHost()
{
    if (!icon_)
        return;
    const bool present = askHost_();
    const bool cameOrWent = present != hostPresent_;
    hostPresent_ = present;
    // A host that came after the entry was shown may not have been offered it, and a host of
    // another kind than the entry was made for needs an entry of its kind.
    const bool madeForMenuHost = menu_ != nullptr;
    if (present && (cameOrWent || (!menuItems_.isEmpty() && askDrawsMenu_() != madeForMenuHost)))
        offer();
    if (cameOrWent && onHostChanged)
        onHostChanged(present);
}

QString TrayIcon::tip() const
{
    return icon_ ? icon_->toolTip() : QString();
}

} // namespace tarvelo::desktop
