#pragma once

#include <QPointer>
#include <QString>

class QObject;

namespace tarvelo {
struct AppContext;
}

namespace tarvelo::desktop {

class GlobalKeys;

// The program's hotkey facility: hands out the ids of its registrations and delivers the
// presses of the registered combinations to the feedback label, whose dispatch runs their
// commands.
class HotkeyRegistry
{
public:
    static constexpr int kFirstId = 33001;

    explicit HotkeyRegistry(GlobalKeys &keys);
    ~HotkeyRegistry();
    HotkeyRegistry(const HotkeyRegistry &) = delete;
    HotkeyRegistry &operator=(const HotkeyRegistry &) = delete;

    // Registers one system-wide combination and routes its presses to `target`, which then
    // receives every press (the latest registration's target counts). Returns the id,
    // 33001 for the first registration and one more for each after it, or 0 when the system
    // refused; a refused registration uses up its id all the same.
    int registerHotkey(QObject *target, int modifiers, int key);

    int registrations() const { return registrations_; }
    int highestId() const { return highestId_; }

private:
    // Sends the id to the target at once, if it is one this facility handed out.
    void deliver(int id);

    GlobalKeys &keys_;
    QPointer<QObject> target_;
    int registrations_ = 0;
    int highestId_ = 0;
};

// Registers the four global hotkeys (Shift+Pause, Shift+Page Down, Shift+Page Up,
// Shift+End) with the feedback label as their target and stores their ids in hotkeyIds.
// Without a hotkey facility every registration counts as refused.
void registerHotkeys(AppContext &ctx);

// Attaches the hotkey tooltips to the four buttons and appends the hotkey hints to the
// captions of the first four tray menu items.
void attachHotkeyHints(AppContext &ctx);

// Warns once when a registration failed, however many did.
void warnFailedHotkeys(AppContext &ctx);

// The hint of the play/pause hotkey as the tray menu shows it after a caption.
QString playPauseHint();

} // namespace tarvelo::desktop
