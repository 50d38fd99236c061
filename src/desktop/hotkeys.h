#pragma once

#include "desktop/globalkeys.h"

#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class QAction;
class QObject;
class QPushButton;

namespace tarvelo {
struct AppContext;
namespace ui {
class MainWindow;
}
} // namespace tarvelo

namespace tarvelo::desktop {

// One of the program's global hotkeys: the command it runs, its combination as the program
// and each desktop facility names it, and the controls whose hints show it.
struct Hotkey
{
    void (*command)(AppContext &);
    int modifiers;               // HotkeyModifier bits
    int key;                     // a HotkeyKey
    std::uint32_t keysym;        // the key's X11 keysym
    const char *trigger;         // the combination as a desktop portal's preferred trigger
    const char16_t *hint;        // the combination as the tooltips and the tray menu show it
    const char *name;            // a stable name, for desktops that let the user choose keys
    const char16_t *description; // what the keys do, in the words such a desktop shows
    QPushButton *const ui::MainWindow::*button;
    QAction *const ui::MainWindow::*trayItem;
};

// The four hotkeys, in the order of their ids in SharedState::hotkeyIds: play/pause
// (Shift+Pause), next (Shift+Page Down), previous (Shift+Page Up) and stop (Shift+End).
extern const std::array<Hotkey, 4> kHotkeys;

// Runs the command of the hotkey whose registration id is `id`; false when no hotkey has
// it. Ids of 0 (a refused registration) never match.
bool runHotkey(AppContext &ctx, int id);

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

    // Registers system-wide combinations, all in one request to the desktop, and routes
    // their presses to `target`, which then receives every press (the latest registration's
    // target counts). The bindings' ids are set here. Returns the ids in order: 33001 for
    // the first registration ever and one more for each after it, or 0 for a combination the
    // system refused; a refused registration uses up its id all the same.
    std::vector<int> registerHotkeys(QObject *target, std::vector<KeyBinding> bindings);

    int highestId() const { return highestId_; }

private:
    // Sends the id to the target at once, if it is one this facility handed out.
    void deliver(int id);

    GlobalKeys &keys_;
    QPointer<QObject> target_;
    int registrations_ = 0;
    int highestId_ = 0;
};

// Registers the four global hotkeys with the feedback label as their target and stores their
// ids in hotkeyIds.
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
