#pragma once

namespace tarvelo {
struct AppContext;
}

namespace tarvelo::volume {

// Takes the system volume down to silence in ten steps of 100 ms: reads the level into
// savedVolume, takes a tenth of it as fadeStep, lowers the level by fadeStep ten times and
// then silences the line. Blocks the GUI thread for about a second without handling events.
//
// Only a level read from the mixer goes into savedVolume (AppContext::levelSaved). When the
// read fails, the fade keeps savedVolume and fadeStep and goes from the last level known.
// While no level has ever been read, both fades take their time and write nothing: the
// volume stays where it is.
//
// Both fades look before each step whether the program is being ended from outside
// (AppContext::endRequested: a signal, the display gone). Then the line is put back to
// savedVolume at once and the fade returns false without its remaining steps; the caller
// goes on as after a whole fade, and the program ends once the event loop runs again.
// A whole fade returns true.
bool fadeOutVolume(AppContext &ctx);

// Brings the volume up from silence in ten steps of fadeStep, 100 ms apart, ending at
// 10 × fadeStep. Blocks like the fade-out. It reads nothing: it follows the level the last
// fade-out saved, not the present one.
bool fadeInVolume(AppContext &ctx);

// Puts the line back to savedVolume after a fade-out (the pause or the stop is done), when
// there is a level known to put back; otherwise writes nothing.
void putSavedLevelBack(AppContext &ctx);

} // namespace tarvelo::volume
