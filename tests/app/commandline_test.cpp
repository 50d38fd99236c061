// What the command line asks for, and the drop text its files become.

#include "app/commandline.h"

#include <gtest/gtest.h>

namespace tarvelo::testing {
namespace {

TEST(CommandLine, ReadsFilesAndOptions)
{
    struct Case
    {
        const char *name;
        QStringList args;
        QStringList files;
        std::optional<int> exitCode;
        const char *outputHas;
    };
    const QString cwd = QStringLiteral("/home/u/Music");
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
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const app::CommandLine line = app::parseCommandLine(c.args, cwd);
        EXPECT_EQ(line.exitCode, c.exitCode);
        if (c.exitCode)
            EXPECT_TRUE(line.output.contains(QLatin1String(c.outputHas)))
                << line.output.toStdString();
        else
            EXPECT_EQ(line.files, c.files);
        EXPECT_EQ(app::asksForInformationOnly(c.args), c.exitCode == 0);
    }
}

TEST(CommandLine, DropTextLeavesOutWhatItCannotCarry)
{
    EXPECT_EQ(app::dropTextFor({ QStringLiteral("/a.mp3"), QStringLiteral("/b.txt") }),
              QStringLiteral("/a.mp3\r\n/b.txt\r\n"));
    EXPECT_EQ(app::dropTextFor({ QStringLiteral("/odd\r\nname.mp3"), QStringLiteral("/c.mp3") }),
              QStringLiteral("/c.mp3\r\n"));
    EXPECT_EQ(app::dropTextFor({}), QString());
}

} // namespace
} // namespace tarvelo::testing
