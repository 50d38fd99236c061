// Without Qt D-Bus the program has no session-bus presence: every copy starts on its own.
#include "desktop/sessionbus.h"

namespace tarvelo::desktop {

bool handFilesToRunningCopy(const QStringList &)
{
    return false;
}

std::unique_ptr<SessionBusPresence> publishOnSessionBus(AppContext &)
{
    return nullptr;
}

} // namespace tarvelo::desktop
