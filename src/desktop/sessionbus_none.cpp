// Without Qt D-Bus the program has no session-bus presence: every copy starts on its own, no
// running copy takes transport commands, a Wayland session has no global shortcuts, and the
// tray entry is always an XEmbed one.
#include "desktop/globalkeys.h"
#include "desktop/sessionbus.h"
#include "desktop/statusnotifieritem.h"
#include "desktop/tray.h"

namespace tarvelo::desktop {

ClaimResult claimSingleInstance(const Handover &)
{
    return {};
}

CommandResult handTransportCommands(const QStringList &)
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

bool statusNotifierHostPresent()
{
    return false;
}

std::unique_ptr<StatusNotifierItem> makeStatusNotifierItem(const QIcon &, QMenu *,
                                                           StatusNotifierItem::Handlers)
{
    return nullptr;
}

void followStatusNotifierWatcher(QObject *, std::function<void(bool)>) {}

} // namespace tarvelo::desktop
