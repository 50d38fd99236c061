// What the command line asks for, and the drop text its files become.

#include "app/commandline.h"
#include "playlist/addtracks.h"

#include <gtest/gtest.h>

namespace tarvelo::testing {
namespace {

// Each case parses one argument list against the same working directory. When it leads to an
// answer, the case checks the exit code and the text; otherwise it checks the files and the
// transport commands.
TEST(CommandLine, ReadsFilesAndOptions)
{
    // exitCode is empty when the program should go on running, and holds the code when parsing
    // already answers (0 for information, 2 for a usage error). outputHas is checked only when
    // there is an answer.
    struct Case
    {
        const char *name;
        QStringList args;
        QStringList files;
        std::optional<int> exitCode;
        const char *outputHas;
        // The transport commands go alone, in the order given, repeats kept.
        QStringList transport = {};
    };
    // Relative paths are resolved against this directory, so "b.mp3" becomes /home/u/Music/b.mp3
    // and "../c.mp3" becomes /home/u/c.mp3.
    const QString cwd = QStringLiteral("/home/u/Music");
    const auto P = [](const char *a) { return QString::fromUtf8(a); };
    // The cases show that --help wins over files and over a bad combination of options. A
    // transport command cannot be mixed with a file, a period or --start-schedule, whichever order
    // they come in. An empty argument is skipped, and after "--" every argument counts as a file
    // name.
    const Case cases[] = {
        { "no arguments", {}, {}, std::nullopt, "" },
        { "relative and absolute paths, in order",
          { QStringLiteral("b.mp3"), QStringLiteral("/x/a.MP3"), QStringLiteral("../c.mp3") },
          { QStringLiteral("/home/u/Music/b.mp3"), QStringLiteral("/x/a.MP3"),
            QStringLiteral("/home/u/c.mp3") },
          std::nullopt,
          "" },
        { "a file: URI is its local path",
          { QStringLiteral("file:///x/%E9%9F%B3%E4%B9%90.mp3") },
          { QString::fromUtf8("/x/音乐.mp3") },
          std::nullopt,
          "" },
        { "after -- a dash starts a file name",
          { QStringLiteral("--"), QStringLiteral("-v.mp3"), QStringLiteral("--help") },
          { QStringLiteral("/home/u/Music/-v.mp3"), QStringLiteral("/home/u/Music/--help") },
          std::nullopt,
          "" },
        { "--help",
          { QStringLiteral("a.mp3"), QStringLiteral("--help") },
          {},
          0,
          "Usage: tarvelo" },
        { "-h", { QStringLiteral("-h") }, {}, 0, "--version" },
        { "--version", { QStringLiteral("--version") }, {}, 0, "tarvelo 0." },
        { "an unknown option", { QStringLiteral("--shuffle") }, {}, 2, "unknown option --shuffle" },
        { "an empty argument is no file", { QString() }, {}, std::nullopt, "" },
        { "a transport command", { P("--play-pause") }, {}, std::nullopt, "", { P("play-pause") } },
        { "several transport commands",
          { P("--stop"), P("--next"), P("--previous"), P("--next") },
          {},
          std::nullopt,
          "",
          { P("stop"), P("next"), P("previous"), P("next") } },
        { "a transport command with a file after it",
          { P("--next"), P("a.mp3") },
          {},
          2,
          "--next goes to the running" },
        { "a transport command with a file before it",
          { P("a.mp3"), P("--stop") },
          {},
          2,
          "not with files" },
        { "a transport command with a file after --",
          { P("--stop"), P("--"), P("a.mp3") },
          {},
          2,
          "--stop goes" },
        { "a transport command with a period",
          { P("--previous"), P("--period"), P("8:00-9:00") },
          {},
          2,
          "--previous goes" },
        { "a transport command with the schedule's start",
          { P("--start-schedule"), P("--play-pause") },
          {},
          2,
          "--play-pause goes" },
        { "a bad period is named before the combination",
          { P("--next"), P("--period=25:00-1:00") },
          {},
          2,
          "hour 25" },
        { "help wins over a bad combination",
          { P("--next"), P("a.mp3"), P("--help") },
          {},
          0,
          "--previous" },
        { "a transport command with an empty argument",
          { P("--next"), QString() },
          {},
          std::nullopt,
          "",
          { P("next") } },
        { "after -- a transport option is a file",
          { P("--"), P("--next") },
          { P("/home/u/Music/--next") },
          std::nullopt,
          "" },
        { "a transport option with one dash", { P("-next") }, {}, 2, "unknown option -next" },
        { "a transport option with a value", { P("--next=1") }, {}, 2, "unknown option --next=1" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const app::CommandLine line = app::parseCommandLine(c.args, cwd);
        EXPECT_EQ(line.exitCode, c.exitCode);
        // When there is an answer, files and transport are not compared; only the text and the
        // moment of the answer are checked.
        if (c.exitCode) {
            EXPECT_TRUE(line.output.contains(QLatin1String(c.outputHas)))
                << line.output.toStdString();
            // Answered before any display is connected; only an unknown option may be one of
            // Qt's own, which waits for Qt to take its options out.
            EXPECT_EQ(line.answerBeforeDisplay,
                      !line.output.contains(QLatin1String("unknown option")));
        } else {
            EXPECT_EQ(line.files, c.files);
            EXPECT_EQ(line.transport, c.transport);
        }
        // This must be true exactly for the cases that exit with 0 (help, -h, --version, and help
        // given with a bad combination), and false both for errors with code 2 and for ordinary
        // runs.
        EXPECT_EQ(app::asksForInformationOnly(c.args), c.exitCode == 0);
    }
    // The help text must name each of the four transport options.
    const QString help = app::parseCommandLine({ P("--help") }, cwd).output;
    for (const char *option : { "--play-pause", "--next", "--previous", "--stop" })
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
}

TEST(CommandLine, ReadsPeriodsAndTheScheduleStart)
{
    // Like the table above, but for --period values and --start-schedule, which may be given
    // together with files.
    struct Case
    {
        const char *name;
        QStringList args;
        QStringList periods; // as givenPeriodText writes them
        bool start;
        QStringList files;
        std::optional<int> exitCode;
        const char *outputHas;
    };
    const QString cwd = QStringLiteral("/home/u");
    const auto P = [](const char *a) { return QString::fromUtf8(a); };
    // Four periods are given in the two-argument form and the fifth in the "=" form. Together they
    // fill the limit, so one more period is refused with code 2.
    const QStringList five = { P("--period"),  P("1:00-1:30"), P("--period"),
                               P("2:00-2:30"), P("--period"),  P("3:00-3:30"),
                               P("--period"),  P("4:00-4:30"), P("--period=5:00-5:30") };
    // Period texts are written back in full form, so "8:00-9:30" becomes "08:00:00-09:30:00".
    // Ranges are checked per field: an hour of 24 and a minute of 61 are both refused.
    const Case cases[] = {
        { "two periods, the start and a file",
          { P("--period"), P("8:00-9:30"), P("--period=14:15:30-17:00"), P("--start-schedule"),
            P("a.mp3") },
          { P("08:00:00-09:30:00"), P("14:15:30-17:00:00") },
          true,
          { P("/home/u/a.mp3") },
          std::nullopt,
          "" },
        { "the start alone", { P("--start-schedule") }, {}, true, {}, std::nullopt, "" },
        { "five periods",
          five,
          { P("01:00:00-01:30:00"), P("02:00:00-02:30:00"), P("03:00:00-03:30:00"),
            P("04:00:00-04:30:00"), P("05:00:00-05:30:00") },
          false,
          {},
          std::nullopt,
          "" },
        { "a sixth period",
          five + QStringList { P("--period"), P("6:00-6:30") },
          {},
          false,
          {},
          2,
          "--period 6:00-6:30: more than 5 periods" },
        { "an hour out of range",
          { P("--period"), P("8:00-24:00") },
          {},
          false,
          {},
          2,
          "--period 8:00-24:00: the hour 24 is out of range" },
        { "a minute out of range",
          { P("--period=8:61-9:00") },
          {},
          false,
          {},
          2,
          "--period 8:61-9:00: the minute 61" },
        { "a missing part",
          { P("--period"), P("8:00") },
          {},
          false,
          {},
          2,
          "--period 8:00: FROM-TO must be" },
        { "a missing value",
          { P("--start-schedule"), P("--period") },
          {},
          false,
          {},
          2,
          "--period needs a value" },
        { "after -- it is a file",
          { P("--"), P("--period") },
          {},
          false,
          { P("/home/u/--period") },
          std::nullopt,
          "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const app::CommandLine line = app::parseCommandLine(c.args, cwd);
        EXPECT_EQ(line.exitCode, c.exitCode);
        if (c.exitCode) {
            EXPECT_TRUE(line.output.contains(QLatin1String(c.outputHas)))
                << line.output.toStdString();
            // Every error in this table is answered before any display is connected, since none of
            // them is an unknown option.
            EXPECT_TRUE(line.answerBeforeDisplay);
            continue;
        }
        QStringList periods;
        // Periods are compared through givenPeriodText, so a failure prints readable text.
        for (const schedule::GivenPeriod &p : line.periods)
            periods << schedule::givenPeriodText(p);
        EXPECT_EQ(periods, c.periods);
        EXPECT_EQ(line.startSchedule, c.start);
        EXPECT_EQ(line.files, c.files);
    }
    const app::CommandLine help = app::parseCommandLine({ P("--help") }, cwd);
    EXPECT_TRUE(help.output.contains(QLatin1String("--period FROM-TO")));
    EXPECT_TRUE(help.output.contains(QLatin1String("--start-schedule")));
}

// dropTextFor writes each path followed by CR LF; no filtering by file type happens, since
// "/b.txt" is kept.
TEST(CommandLine, DropTextLeavesOutWhatItCannotCarry)
{
    EXPECT_EQ(playlist::dropTextFor({ QStringLiteral("/a.mp3"), QStringLiteral("/b.txt") }),
              QStringLiteral("/a.mp3\r\n/b.txt\r\n"));
    // A path that itself contains CR LF would split into two lines of the drop text, so it is left
    // out and only "/c.mp3" remains.
    EXPECT_EQ(
        playlist::dropTextFor({ QStringLiteral("/odd\r\nname.mp3"), QStringLiteral("/c.mp3") }),
        QStringLiteral("/c.mp3\r\n"));
    // With no paths the result is an empty string, not a lone CR LF.
    EXPECT_EQ(playlist::dropTextFor({}), QString());
}

} // namespace
} // namespace tarvelo::testing
