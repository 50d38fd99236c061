#pragma once

#include <QStringList>

#include <memory>

namespace tarvelo {
struct AppContext;
}

namespace tarvelo::desktop {

// The program's name on the session bus, also the MPRIS media player's name. A copy that
// finds it taken registers the same name with ".instance<pid>" appended, as MPRIS asks of a
// second copy of a player.
inline constexpr char kBusName[] = "org.mpris.MediaPlayer2.tarvelo";
inline constexpr char kObjectPath[] = "/org/mpris/MediaPlayer2";
// The program's own interface beside the MPRIS ones: AddFiles(aay paths) adds the files as a
// drop of them does. The paths go as the file system's bytes, which need not be UTF-8.
inline constexpr char kFilesInterface[] = "io.github.tarvelo.tarvelo.Files";

// Hands `paths` to the copy of the program that owns kBusName. True when that copy took
// them; false when no copy runs, there is no session bus, or the call failed, so that this
// process should start as usual.
bool handFilesToRunningCopy(const QStringList &paths);

// The program's presence on the session bus: the MPRIS media player and the AddFiles entry.
// Gone (name released, object unregistered) when destroyed.
class SessionBusPresence
{
public:
    virtual ~SessionBusPresence() = default;
};

// Registers the objects and then the name. Returns nothing when no session bus is reachable;
// the program runs on without it.
std::unique_ptr<SessionBusPresence> publishOnSessionBus(AppContext &ctx);

} // namespace tarvelo::desktop
