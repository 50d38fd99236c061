#pragma once

#include <QAction>
#include <QIcon>
#include <QList>
#include <QMenu>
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

// Whether a tray host runs that shows the program's entry: an XEmbed tray (the owner of the
// first screen's tray selection), or a StatusNotifierItem host.
bool systemTrayHostPresent();

// Whether an entry made now becomes a StatusNotifierItem: Qt makes one whenever the
// StatusNotifierWatcher on the session bus counts a StatusNotifierItem host registered, and an
// XEmbed tray icon otherwise. Such hosts (xfce4-panel, KDE Plasma, GNOME's AppIndicator
// extension) draw the item's menu themselves, from the one it exports over D-Bus, and never
// pass a right click on. Only the first look waits for the watcher (up to a second); each
// later one gives the last answer, and asks again without waiting, so that a watcher that
// hangs never holds the program up. One that does not answer within a second leaves the last
// answer standing; one that has gone from the bus counts as none. GUI thread only.
bool statusNotifierHostPresent();

// The program's one entry in the notification area.
class TrayIcon
{
public:
    // `hostPresent` tells whether a tray host runs, `hostDrawsMenu` whether an entry made now
    // is one whose host draws its menu itself; both are asked when the entry is added and then
    // once a second, so that a host that comes or goes during the run is followed.
    explicit TrayIcon(QIcon icon, std::function<bool()> hostPresent = systemTrayHostPresent,
                      std::function<bool()> hostDrawsMenu = statusNotifierHostPresent);
    ~TrayIcon();

    // The items of the menu the entry exports to a host that draws the entry's menu itself,
    // and what runs each time such a host is about to show it. The menu goes with the entry
    // whenever the entry is made for such a host, and only then: an XEmbed tray passes the
    // right click on, to onEvent, and Qt would open a menu of the entry's own there as well.
    void setHostMenu(QList<QAction *> items, std::function<void()> aboutToShow);
    // The menu the entry exports, while it exports one.
    QMenu *hostMenu() const { return menu_.get(); }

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
    // type. On an XEmbed tray the entry has no menu of its own: a right click comes here like
    // any other, and the handler opens the program's menu. A host that draws the menu itself
    // shows the host menu instead.
    std::function<void(int type)> onEvent;

    // Asks whether a host runs and of which kind; when either changed since the last time,
    // the entry is made again and offered to the host, and when the host came or went,
    // onHostChanged runs with the answer.
    void checkHost();
    std::function<void(bool present)> onHostChanged;

private:
    // Makes the entry, for the kind of host there is now, and shows it.
    void offer();

    QIcon image_;
    std::function<bool()> askHost_;
    std::function<bool()> askDrawsMenu_;
    QList<QAction *> menuItems_;
    std::function<void()> menuAboutToShow_;
    bool hostPresent_ = false;
    QString tip_;
    QTimer hostWatch_;
    // Made anew with each entry that exports it: Qt gives a menu its D-Bus form once, for the
    // entry it is first given to. Declared before the entry, so that the entry goes first.
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
};

} // namespace tarvelo::desktop
