#pragma once

#include "desktop/hotkeys.h"
#include "desktop/tray.h"
#include "fakeaudioplayer.h"
#include "fakeclock.h"
#include "fakedesktopshell.h"
#include "fakeglobalkeys.h"
#include "fakemixer.h"
#include "playback/random.h"
#include "scripteddialogs.h"
#include "state/context.h"
#include "state/sharedstate.h"
#include "ui/mainwindow.h"

#include <QIcon>

namespace tarvelo::testing {

// A main window on the offscreen platform with every facility replaced by a test double:
// what a gui-tier test drives the commands through.
struct GuiApp
{
    GuiApp() { ctx.hotkeys = &hotkeys; }

    SharedState state;
    ui::MainWindow window;
    FakeAudioPlayer player;
    FakeMixer mixer;
    FakeClock clock;
    ScriptedDialogs dialogs;
    // A tray host shows the icon unless the test takes it away; it is an XEmbed tray unless
    // the test makes it one that draws the entry's menu itself.
    bool trayHost = true;
    bool trayHostDrawsMenu = false;
    desktop::TrayIcon tray { QIcon(), [this] { return trayHost; },
                             [this] { return trayHostDrawsMenu; } };
    FakeDesktopShell shell { tray };
    playback::RandomSource random;
    // Every combination is free unless the test says another program holds it.
    FakeGlobalKeys keys;
    desktop::HotkeyRegistry hotkeys { keys };
    AppContext ctx { state, window, player, mixer, clock, dialogs, tray, shell, random };
};

} // namespace tarvelo::testing
