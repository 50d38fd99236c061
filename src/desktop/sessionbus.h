#pragma once

#include <QStringList>

#include <functional>
#include <memory>

namespace tarvelo {
struct AppContext;
}

namespace tarvelo::desktop {

// The program's name on the session bus, which the one copy that runs holds, also the MPRIS
// media player's name. A copy that runs on its own because the holder does not answer
// registers the same name with ".instance<pid>" appended, as MPRIS asks of a second copy of
// a player.
inline constexpr char kBusName[] = "org.mpris.MediaPlayer2.tarvelo";
inline constexpr char kObjectPath[] = "/org/mpris/MediaPlayer2";
// The program's own object and interface:
// - AddFiles(aay paths) adds the files as a drop of them does;
// - Open(aay paths, as periods, b startSchedule) adds the files likewise, then takes the
//   schedule as the command line gives it: `periods` are FROM-TO texts, and none leaves the
//   periods as they are.
// The paths go as the file system's bytes, which need not be UTF-8.
inline constexpr char kFilesObjectPath[] = "/io/github/tarvelo/tarvelo";
inline constexpr char kFilesInterface[] = "io.github.tarvelo.tarvelo.Files";

// What a copy of the program hands to the one that runs: the files of its command line and
// the schedule it gives (periods as FROM-TO texts).
struct Handover
{
    QStringList files;
    QStringList periods;
    bool startSchedule = false;
};

// The program's claim to be the one copy that runs: kBusName on the session bus, taken
// before anything else of the start-up, with the program's own entry behind it at once.
// What other copies hand over before the program is ready to take it is kept, in the order
// it came, until a receiver is set.
class InstanceClaim
{
public:
    virtual ~InstanceClaim() = default;
    // Where hand-overs go from now on; those kept so far go there at once.
    virtual void receive(std::function<void(const Handover &)> receiver) = 0;
};

struct ClaimResult
{
    // Another copy runs and has taken `files`: this one ends.
    bool handedOver = false;
    // This copy holds the name, or nothing when there is no session bus or the copy that
    // holds it does not answer: the program then runs on its own.
    std::unique_ptr<InstanceClaim> claim;
};

// Claims kBusName, or hands `mine` (files possibly none, a schedule possibly none) to the
// copy that holds it. Of several copies started at the same moment exactly one wins the
// name; each other one hands its files over in the order given. A copy that holds the name
// but ends before the hand-over is answered leaves it to be claimed again.
ClaimResult claimSingleInstance(const Handover &mine);

// The program's presence on the session bus: the MPRIS media player. Gone (name released,
// object unregistered) when destroyed.
class SessionBusPresence
{
public:
    virtual ~SessionBusPresence() = default;
};

// Registers the objects and then the name. Returns nothing when no session bus is reachable;
// the program runs on without it.
std::unique_ptr<SessionBusPresence> publishOnSessionBus(AppContext &ctx);

} // namespace tarvelo::desktop
