#include "app/commandline.h"

#include "playlist/addtracks.h"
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
        "A small MP3 player with a daily play schedule.\n"
        "\n"
        "The FILEs ending in .mp3 or .MP3 are added to the playlist, as if dropped on it.\n"
        "When Tarvelo already runs, the files go to the running copy instead, and this\n"
        "command ends at once.\n"
        "\n"
        "  -h, --help     show this help and exit\n"
        "  -v, --version  show the version and exit\n"
        "  --             take every following argument as a FILE\n");
}

QString versionText()
{
    return QStringLiteral("tarvelo " TARVELO_VERSION "\n");
}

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

CommandLine parseCommandLine(const QStringList &arguments, const QString &workingDir)
{
    CommandLine result;
    const QDir base(workingDir);
    bool onlyFiles = false;
    for (const QString &a : arguments) {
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
            return result;
        } else if (a == QLatin1String("-v") || a == QLatin1String("--version")) {
            result.exitCode = 0;
            result.output = versionText();
            return result;
        } else {
            result.exitCode = 2;
            result.output = QStringLiteral("tarvelo: unknown option %1\n"
                                           "Try 'tarvelo --help' for more information.\n")
                                .arg(a);
            return result;
        }
    }
    return result;
}

int printAndExitCode(const CommandLine &line)
{
    const int code = line.exitCode.value_or(0);
    std::fputs(line.output.toLocal8Bit().constData(), code == 0 ? stdout : stderr);
    return code;
}

QString dropTextFor(const QStringList &paths)
{
    QString text;
    for (const QString &p : paths) {
        if (p.contains(QLatin1String("\r\n")))
            continue;
        text += p;
        text += QLatin1String("\r\n");
    }
    return text;
}

void openFiles(AppContext &ctx, const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    playlist::dropFiles(ctx, dropTextFor(paths));
}

} // namespace tarvelo::app
