/*
 * Turns the program's arguments into a CommandLine: files made absolute, --period values parsed,
 * the schedule flag and transport command names collected, or else an exit code with the text to
 * print. parseCommandLine walks the arguments once and returns early on help, version or the first
 * bad option; printAndExitCode then prints that answer. runTransportCommand later maps a
 * handed-over name back to its command through the same table the parser checks names against.
 * asksForInformationOnly is a looser scan that main uses to decide whether an error may be
 * answered before a display is opened.
 */
#include "app/commandline.h"

#include "playback/transport.h"
#include "services/filename.h"

#include <QDir>
#include <QUrl>

#include <cstdio>

namespace tarvelo::app {

namespace {

QString helpText()
{
    return QStringLiteral(
        "Usage: tarvelo [OPTION]... [FILE]...\n"
        "  or:  tarvelo --play-pause|--next|--previous|--stop...\n"
        "A small MP3 player with a daily play schedule.\n"
        "\n"
        "The FILEs ending in .mp3 or .MP3 are added to the playlist, as if dropped on it.\n"
        "When Tarvelo already runs, the files and the schedule options go to the running\n"
        "copy instead, and this command ends at once.\n"
        "\n"
        "  --period FROM-TO   a daily play period, from and to local times H:MM or\n"
        "                     H:MM:SS (24-hour), e.g. --period 8:00-9:30; each one fills\n"
        "                     the next row of the schedule window, up to five. Given to\n"
        "                     a running copy, they replace its periods.\n"
        "  --start-schedule   start the schedule, as its button does\n"
        "\n"
        "Commands for the running copy, run in the order given, as its buttons run them;\n"
        "they combine with nothing but each other, and fail (exit 1) when Tarvelo does\n"
        "not run:\n"
        "  --play-pause       play, pause or resume\n"
        "  --next             play the next track\n"
        "  --previous         play the previous track\n"
        "  --stop             stop playing\n"
        "\n"
        "  -h, --help         show this help and exit\n"
        "  -v, --version      show the version and exit\n"
        "  --                 take every following argument as a FILE\n"
        "\n"
        "Example, for an autostart entry:\n"
        "  tarvelo --period 8:00-11:30 --period 14:00-17:30 --start-schedule\n"
        "Example, for a keyboard shortcut of the desktop:\n"
        "  tarvelo --play-pause\n");
}

QString versionText()
{
    return QStringLiteral("tarvelo " TARVELO_VERSION "\n");
}

// The transport options and the commands they hand over, by the option's name without its
// dashes.
struct TransportOption
{
    const char *name;
    void (*command)(AppContext &);
};
// The parser accepts `--NAME` for exactly these names, and runTransportCommand runs the row of the
// same name, so a row added here becomes both an option and a command.
constexpr TransportOption kTransportOptions[] = {
    { "play-pause", &playback::playPauseCommand },
    { "next", &playback::nextCommand },
    { "previous", &playback::previousCommand },
    { "stop", &playback::stopCommand },
};

// A linear search by exact name without dashes: "next" finds the second row, while "-next" or
// "Next" finds none and gives nullptr.
const TransportOption *transportOption(QStringView name)
{
    for (const TransportOption &t : kTransportOptions)
        if (name == QLatin1String(t.name))
            return &t;
    return nullptr;
}

// A file: URI that Qt reads as valid and local becomes its local path; anything else, a file:
// string included, is taken as a path, made absolute against `base` and cleaned, so "../a.mp3" in
// /home/u/music gives /home/u/a.mp3.
QString absolutePath(const QString &argument, const QDir &base)
{
    if (argument.startsWith(QLatin1String("file:"))) {
        const QUrl url(argument);
        if (url.isValid() && url.isLocalFile())
            return services::fileNameFromUrl(url);
    }
    return QDir::cleanPath(base.absoluteFilePath(argument));
}

} // namespace

// Stops at "--" because what follows is files, so `-- --help` names a file called --help. It looks
// past other options: for `--bogus --help` the parser answers with the unknown option (exit 2),
// yet this returns true, so main still prints that error before a display is needed.
bool asksForInformationOnly(const QStringList &arguments)
{
    for (const QString &a : arguments) {
        if (a == QLatin1String("--"))
            return false;
        if (a == QLatin1String("-h") || a == QLatin1String("--help") || a == QLatin1String("-v") ||
            a == QLatin1String("--version"))
            return true;
    }
    return false;
}

namespace {

const QString kTryHelp = QStringLiteral("Try 'tarvelo --help' for more information.\n");

CommandLine badPeriod(const QString &value, const QString &problem)
{
    CommandLine result;
    result.exitCode = 2;
    result.answerBeforeDisplay = true;
    result.output = QStringLiteral("tarvelo: --period %1: %2\n").arg(value, problem) + kTryHelp;
    return result;
}

CommandLine badCombination(const QString &transportOption)
{
    CommandLine result;
    result.exitCode = 2;
    result.answerBeforeDisplay = true;
    result.output = QStringLiteral("tarvelo: --%1 goes to the running copy alone: it combines "
                                   "with --play-pause, --next, --previous and --stop only, "
                                   "not with files, --period or --start-schedule\n")
                        .arg(transportOption) +
                    kTryHelp;
    return result;
}

} // namespace

void runTransportCommand(AppContext &ctx, const QString &name)
{
    if (const TransportOption *t = transportOption(name))
        t->command(ctx);
}

CommandLine parseCommandLine(const QStringList &arguments, const QString &workingDir)
{
    CommandLine result;
    const QDir base(workingDir);
    bool onlyFiles = false;
    const QString periodOption = QStringLiteral("--period");
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        // A lone "-" and anything after "--" are files; an empty argument is dropped rather than
        // resolved to the working folder.
        if (onlyFiles || !a.startsWith(u'-') || a == QLatin1String("-")) {
            if (!a.isEmpty())
                result.files.append(absolutePath(a, base));
            continue;
        }
        if (a == QLatin1String("--")) {
            onlyFiles = true;
        } else if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            result.exitCode = 0;
            result.output = helpText();
            result.answerBeforeDisplay = true;
            return result;
        } else if (a == QLatin1String("-v") || a == QLatin1String("--version")) {
            result.exitCode = 0;
            result.output = versionText();
            result.answerBeforeDisplay = true;
            return result;
        } else if (a == periodOption || a.startsWith(periodOption + u'=')) {
            QString value;
            if (a == periodOption) {
                if (i + 1 >= arguments.size()) {
                    CommandLine missing;
                    missing.exitCode = 2;
                    missing.answerBeforeDisplay = true;
                    missing.output = QStringLiteral("tarvelo: --period needs a value FROM-TO, "
                                                    "such as --period 8:00-9:30\n") +
                                     kTryHelp;
                    return missing;
                }
                value = arguments[++i];
            } else {
                value = a.mid(periodOption.size() + 1);
            }
            QString problem;
            const std::optional<schedule::GivenPeriod> period =
                schedule::parseGivenPeriod(value, &problem);
            if (!period)
                return badPeriod(value, problem);
            // The count is checked after the value parses, so an extra well-formed period fails
            // with this text once kMaxGivenPeriods are held.
            if (result.periods.size() >= schedule::kMaxGivenPeriods)
                return badPeriod(value, QStringLiteral("more than %1 periods; the schedule "
                                                       "has %1 rows")
                                            .arg(schedule::kMaxGivenPeriods));
            result.periods.append(*period);
        } else if (a == QLatin1String("--start-schedule")) {
            result.startSchedule = true;
        } else if (a.startsWith(QLatin1String("--")) && transportOption(QStringView(a).mid(2))) {
            result.transport.append(a.mid(2));
        } else {
            result.exitCode = 2;
            result.output = QStringLiteral("tarvelo: unknown option %1\n").arg(a) + kTryHelp;
            return result;
        }
    }
    // Checked only once the whole line is read, so order does not matter: `--next a.mp3` and
    // `a.mp3 --next` both fail, naming the first transport option given.
    if (!result.transport.isEmpty() && (!result.files.isEmpty() || result.givesSchedule()))
        return badCombination(result.transport.constFirst());
    return result;
}

int printAndExitCode(const CommandLine &line)
{
    // A line without an exit code counts as 0 and prints to stdout; any other code prints to
    // stderr, in the locale's encoding.
    const int code = line.exitCode.value_or(0);
    std::fputs(line.output.toLocal8Bit().constData(), code == 0 ? stdout : stderr);
    return code;
}

} // namespace tarvelo::app
