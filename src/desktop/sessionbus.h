#pragma once

#include <QStringList>

#include <functional>
#include <memory>

namespace tarvelo {
struct AppContext;
}

namespace tarvelo::desktop {

// The program's name on the session bus, which the one copy that runs holds from the start.
inline constexpr char kBusName[] = "io.github.tarvelo.tarvelo";
// The MPRIS media player's name, taken only once the player's object answers: desktops ask
// a player for its state as soon as its name appears, and pass over one that does not
// answer for the rest of its run. Should another hold it when the player is published, the
// player takes the same name with ".instance<pid>" appended, as MPRIS asks of a second copy.
inline constexpr char kMprisName[] = "org.mpris.MediaPlayer2.tarvelo";
inline constexpr char kObjectPath[] = "/org/mpris/MediaPlayer2";
// The program's own object and interface:
// - AddFiles(aay paths) adds the files as a drop of them does;
// - Open(aay paths, as periods, b startSchedule) adds the files likewise, then takes the
//   schedule as the command line gives it: `periods` are FROM-TO texts, and none leaves the
//   periods as they are. With no files and no schedule it shows the main window;
// - Transport(as commands) runs the transport commands named ("play-pause", "next",
//   "previous", "stop"), in order, right after it has answered.
// The paths go as the file system's bytes, which need not be UTF-8.
inline constexpr char kFilesObjectPath[] = "/io/github/tarvelo/tarvelo";
inline constexpr char kFilesInterface[] = "io.github.tarvelo.tarvelo.Files";

// What a copy of the program hands to the one that runs: the files of its command line and
// the schedule it gives (periods as FROM-TO texts), or transport commands by name.
struct Handover
{
    QStringList files;
    QStringList periods;
    bool startSchedule = false;
    QStringList transport;
    // A start with nothing to hand over: the user asks to see the running program.
    bool asksToShow() const
    {
        return files.isEmpty() && periods.isEmpty() && !startSchedule && transport.isEmpty();
    }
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
    // Another copy holds the name but refused the hand-over, for this reason: this one ends
    // with an error and does not run beside it.
    QString refused;
    // This copy holds the name, or nothing when there is no session bus: the program then
    // runs on its own.
    std::unique_ptr<InstanceClaim> claim;
};

// Claims kBusName, or hands `mine` (files possibly none, a schedule possibly none) to the
// copy that holds it. Of several copies started at the same moment exactly one wins the
// name; each other one hands its files over in the order given. The hand-over is sent once
// and waits for its answer as long as the holder lives, however long it is busy (stopped,
// in a modal loop, starting slowly), so that it is taken exactly once. A holder that ends
// before it answers leaves the name to be claimed again.
ClaimResult claimSingleInstance(const Handover &mine);

// How a hand-over of transport commands went.
enum class CommandDelivery {
    Taken,   // the running copy has them, and runs them next
    NoCopy,  // no copy runs (or it ended before it took them)
    NoBus,   // no session bus is reachable, so no copy can be reached
    Refused, // the copy that holds the name answered with an error
};
struct CommandResult
{
    CommandDelivery delivery = CommandDelivery::NoBus;
    // The bus's error, for the user, when the copy refused them.
    QString error;
};

// Hands the transport commands, by name and in order, to the copy that runs, without
// starting one, and waits as long as that copy lives for it to take them.
CommandResult handTransportCommands(const QStringList &commands);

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
