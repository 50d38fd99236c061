#pragma once

#include "schedule/givenschedule.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvelo {
struct AppContext;
}

namespace tarvelo::app {

// What the command line asks for:
// `tarvelo [--help] [--version] [--period FROM-TO]... [--start-schedule] [FILE...]`, or
// `tarvelo --play-pause|--next|--previous|--stop...` for the copy that runs.
struct CommandLine
{
    // The FILE arguments as absolute paths, in the order given. A file: URI counts as its
    // local path, so that a launcher that passes URIs works as well as one that passes paths.
    QStringList files;
    // The --period values in the order given, at most kMaxGivenPeriods, and whether
    // --start-schedule was given.
    QList<schedule::GivenPeriod> periods;
    bool startSchedule = false;
    // Whether the line says anything to the schedule, so that it goes to a running copy.
    bool givesSchedule() const { return !periods.isEmpty() || startSchedule; }
    // The transport commands (--play-pause, --next, --previous, --stop) in the order given,
    // by their names without the dashes ("play-pause" ...). They are only ever handed to the
    // copy that runs, and combine with nothing but each other.
    QStringList transport;
    // Set when the program should print `output` (to stdout for exit code 0, to stderr
    // otherwise) and end with this code instead of starting.
    std::optional<int> exitCode;
    QString output;
    // Set with exitCode when the answer needs no display: --help, --version and a bad
    // --period value are answered before the program connects to one. (An unknown option
    // may be one of Qt's own, which only QApplication takes out.)
    bool answerBeforeDisplay = false;
};

// Reads the arguments after the program's name. Qt's own options (-platform, -display …)
// must have been taken out already, as QApplication does. Relative paths are made absolute
// against `workingDir`, so that they stay valid when handed to a copy that runs elsewhere.
CommandLine parseCommandLine(const QStringList &arguments, const QString &workingDir);

// Prints the output of a command line that ends the program, and gives its exit code.
int printAndExitCode(const CommandLine &line);

// Runs the transport command of that name ("play-pause", "next", "previous", "stop") as its
// button does. A name it does not know does nothing.
void runTransportCommand(AppContext &ctx, const QString &name);

// True when the arguments ask only for --help or --version, which need no display: the
// program answers them before it connects to one.
bool asksForInformationOnly(const QStringList &arguments);

} // namespace tarvelo::app
