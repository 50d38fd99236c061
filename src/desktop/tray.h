#pragma once

#include <QAction>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMenu>
#include <QString>
#include <QStringList>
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

// Whether a StatusNotifierItem host is registered with the StatusNotifierWatcher on the
// session bus. Such hosts (xfce4-panel, KDE Plasma, GNOME's AppIndicator extension) show the
// program's own item and draw its menu themselves, from the one it exports over D-Bus. Only
// the first look waits for the watcher (up to a second); each later one gives the last
// answer, and asks again without waiting, so that a watcher that hangs never holds the
// program up. One that does not answer within a second leaves the last answer standing; one
// that has gone from the bus counts as none. GUI thread only.
bool statusNotifierHostPresent();

class StatusNotifierItem;

// The program's one entry in the notification area, of the kind the desktop's host shows:
// while a StatusNotifierItem host is registered, an item of the program's own that the host
// draws, menu and all; else, while an XEmbed tray runs, an XEmbed icon; else none. Never two
// at once: the entry is made again whenever the kind of host changes.
class TrayIcon
{
public:
    // `hostPresent` tells whether a tray host runs, `hostDrawsMenu` whether it is a
    // StatusNotifierItem host; both are asked when the entry is added, whenever the watcher
    // says something changed, and once a second, so that a host that comes or goes during
    // the run is followed.
    explicit TrayIcon(QIcon icon, std::function<bool()> hostPresent = systemTrayHostPresent,
                      std::function<bool()> hostDrawsMenu = statusNotifierHostPresent);
    ~TrayIcon();

    // The items of the menu the entry exports to a host that draws the entry's menu itself,
    // and what runs each time such a host is about to show it. On an XEmbed tray the right
    // click comes to onEvent instead, and the entry has no menu of its own.
    void setHostMenu(QList<QAction *> items, std::function<void()> aboutToShow);
    // The combination that runs `item`, as the exported menu names it: modifiers ("Control",
    // "Alt", "Shift", "Super") and then the key's name. The host draws it in a column of its
    // own.
    void setHostMenuShortcut(QAction *item, QStringList keys);
    // The menu the entry exports, while it exports one.
    QMenu *hostMenu() const { return menu_.get(); }

    // Shows the icon with this tip: the first call adds the entry, later ones update it.
    void setTrayTip(const QString &text);
    // Removes the entry if there is one.
    void removeTrayIcon();

    bool present() const { return added_; }
    // Whether the entry is there and a host shows it: only then is the icon a way back to a
    // hidden window.
    bool shown() const { return added_ && kind_ != Kind::None; }
    QString tip() const;
    // The XEmbed icon, while the entry is one.
    QSystemTrayIcon *entry() const { return icon_.get(); }

    // Runs for every mouse notification of the entry that has a tray event type, with that
    // type: a click on the XEmbed icon, or a host's Activate (1) and ContextMenu (3).
    std::function<void(int type)> onEvent;

    // Asks whether a host runs and of which kind; when the kind changed since the last time,
    // the entry is made again for it, and when a host came or went, onHostChanged runs with
    // the answer.
    void checkHost();
    std::function<void(bool present)> onHostChanged;

private:
    enum class Kind { None, XEmbed, Item };

    // Makes the entry of that kind, in place of the one there was.
    void offer(Kind kind);
    void makeXEmbedIcon();
    void makeItem();
    // A StatusNotifierWatcher came, went or changed its answer.
    void watcherChanged(bool watcherCame);

    QIcon image_;
    std::function<bool()> askHost_;
    std::function<bool()> askDrawsMenu_;
    QList<QAction *> menuItems_;
    std::function<void()> menuAboutToShow_;
    QHash<QAction *, QStringList> shortcuts_;
    bool added_ = false;
    bool hostPresent_ = false;
    bool followingWatcher_ = false;
    Kind kind_ = Kind::None;
    QString tip_;
    QTimer hostWatch_;
    // The item's menu: the tray menu's own items, exported while the entry is an item.
    // Declared before the entries, so that they go first.
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<StatusNotifierItem> item_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    QObject watcherContext_;
};

} // namespace tarvelo::desktop
