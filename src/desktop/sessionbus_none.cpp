// Without Qt D-Bus the program has no session-bus presence: every copy starts on its own,
// and a Wayland session has no global shortcuts.
#include "desktop/globalkeys.h"
#include "desktop/sessionbus.h"

namespace tarvelo::desktop {

ClaimResult claimSingleInstance(const Handover &)
{
    return {};
}

std::unique_ptr<SessionBusPresence> publishOnSessionBus(AppContext &)
{
    return nullptr;
}

std::unique_ptr<GlobalKeys> makePortalGlobalKeys()
{
    return nullptr;
}

} // namespace tarvelo::desktop
