#include "desktop/tray.h"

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
    return QSystemTrayIcon::isSystemTrayAvailable();
}

TrayIcon::TrayIcon(QIcon icon, std::function<bool()> hostPresent)
    : image_(std::move(icon))
    , askHost_(std::move(hostPresent))
{
    hostWatch_.setInterval(kHostWatchMs);
    QObject::connect(&hostWatch_, &QTimer::timeout, &hostWatch_, [this] { checkHost(); });
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::setTrayTip(const QString &text)
{
    if (!icon_) {
        icon_ = std::make_unique<QSystemTrayIcon>(image_);
        QObject::connect(icon_.get(), &QSystemTrayIcon::activated, icon_.get(),
                         [this](QSystemTrayIcon::ActivationReason reason) {
                             const int type = trayEventType(reason);
                             if (type != 0 && onEvent)
                                 onEvent(type);
                         });
        icon_->setToolTip(cutTrayTip(text));
        icon_->show();
        hostPresent_ = askHost_();
        hostWatch_.start();
        return;
    }
    icon_->setToolTip(cutTrayTip(text));
}

void TrayIcon::removeTrayIcon()
{
    if (!icon_)
        return;
    hostWatch_.stop();
    icon_->hide();
    icon_.reset();
}

void TrayIcon::checkHost()
{
    if (!icon_)
        return;
    const bool present = askHost_();
    if (present == hostPresent_)
        return;
    hostPresent_ = present;
    if (present) {
        // A host that came after the entry was shown may not have been offered it.
        icon_->hide();
        icon_->show();
    }
    if (onHostChanged)
        onHostChanged(present);
}

QString TrayIcon::tip() const
{
    return icon_ ? icon_->toolTip() : QString();
}

} // namespace tarvelo::desktop
