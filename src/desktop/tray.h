#pragma once

#include <QIcon>
#include <QString>
#include <QSystemTrayIcon>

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

// The program's one entry in the notification area.
class TrayIcon
{
public:
    explicit TrayIcon(QIcon icon);
    ~TrayIcon();

    // Shows the icon with this tip: the first call adds the entry, later ones update it.
    void setTrayTip(const QString &text);
    // Removes the entry if there is one.
    void removeTrayIcon();

    bool present() const { return icon_ != nullptr; }
    QString tip() const;
    QSystemTrayIcon *entry() const { return icon_.get(); }

    // Runs for every mouse notification of the entry that has a tray event type, with that
    // type. The entry has no menu of its own: a right click comes here like any other, and
    // the handler opens the program's menu.
    std::function<void(int type)> onEvent;

private:
    QIcon image_;
    std::unique_ptr<QSystemTrayIcon> icon_;
};

} // namespace tarvelo::desktop
