#pragma once

namespace tarvelo::desktop {

// True when the program's connection to the X server has broken (the server died, or the
// session ended). Qt ends the program with exit(1) the next time its event loop looks at
// the connection; code that holds the GUI thread meanwhile (a volume fade) can see it here
// first. False on other platforms and while the connection is good. Cheap: no round trip.
bool displayConnectionLost();

} // namespace tarvelo::desktop
