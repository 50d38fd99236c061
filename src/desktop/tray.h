#pragma once

#include <QIcon>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>
#include <memory>

namespace tarvelo::desktop {

// The longest tip the tray shows, in bytes of the locale's encoding (UTF-8).
constexpr int kTrayTipMaxBytes = 62;

// `text` cut to at most kTrayTipMaxBytes bytes of UTF-8, at the end of the last whole
// character that fits.
QString cutTrayTip(const QString &text);

// The tray event type of a notification of the icon: 1 a left click, 2 a double click, 3 a
// right click or the desktop's request for the context menu, 0 for anything else (the
// middle button), which raises no event.
int trayEventType(QSystemTrayIcon::ActivationReason reason);

// Whether a tray host runs that shows the program's entry: an XEmbed tray, or a
// StatusNotifierItem host where Qt uses one.
bool systemTrayHostPresent();

// The program's one entry in the notification area.
class TrayIcon
{
public:
    // `hostPresent` tells whether a tray host runs; it is asked when the entry is added and
    // then once a second, so that a host that comes or goes during the run is followed.
    explicit TrayIcon(QIcon icon, std::function<bool()> hostPresent = systemTrayHostPresent);
    ~TrayIcon();

    // Shows the icon with this tip: the first call adds the entry, later ones update it.
    void setTrayTip(const QString &text);
    // Removes the entry if there is one.
    void removeTrayIcon();

    bool present() const { return icon_ != nullptr; }
    // Whether the entry is there and a host shows it: only then is the icon a way back to a
    // hidden window.
    bool shown() const { return icon_ != nullptr && hostPresent_; }
    QString tip() const;
    QSystemTrayIcon *entry() const { return icon_.get(); }

    // Runs for every mouse notification of the entry that has a tray event type, with that
    // type. The entry has no menu of its own: a right click comes here like any other, and
    // the handler opens the program's menu.
    std::function<void(int type)> onEvent;

    // Asks whether a host runs; when that changed since the last time, the entry is offered
    // to a new host again, and onHostChanged runs with the answer.
    void checkHost();
    std::function<void(bool present)> onHostChanged;

private:
    QIcon image_;
    std::function<bool()> askHost_;
    bool hostPresent_ = false;
    QTimer hostWatch_;
    std::unique_ptr<QSystemTrayIcon> icon_;
};

} // namespace tarvelo::desktop
