#pragma once

#include "schedule/givenschedule.h"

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
// The program's own interface beside the MPRIS ones:
// - AddFiles(as paths) adds the files as a drop of them does;
// - Open(as paths, as periods, b startSchedule) adds the files likewise, then takes the
//   schedule as the command line gives it (schedule::takeGivenSchedule): `periods` are
//   FROM-TO texts, and none leaves the periods as they are.
inline constexpr char kFilesInterface[] = "io.github.tarvelo.tarvelo.Files";

// Hands a command line's files and schedule to the copy of the program that owns kBusName.
// True when that copy took them; false when no copy runs, there is no session bus, or the
// call failed, so that this process should start as usual.
bool handToRunningCopy(const QStringList &paths, const QList<schedule::GivenPeriod> &periods,
                       bool startSchedule);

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
