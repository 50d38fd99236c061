// `cmake --install` into a private DESTDIR, and what a desktop needs from the result: a
// runnable binary, a launcher that desktop-file-validate accepts and that opens MP3 files,
// hicolor icons of every size drawn from the program's own icon, AppStream metadata that
// appstreamcli accepts, and a manual page that man formats without a warning.
#include "systemdesktop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tarvelo::testing {
namespace {

class InstalledTree : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dest = new QTemporaryDir;
        ASSERT_TRUE(dest->isValid());
        const CommandResult r =
            runCommand(QStringLiteral("env"),
                       { QStringLiteral("DESTDIR=") + dest->path(), QStringLiteral("cmake"),
                         QStringLiteral("--install"), QStringLiteral(TARVELO_BUILD_DIR),
                         QStringLiteral("--prefix"), QStringLiteral("/usr") },
                       60000);
        ASSERT_EQ(r.exitCode, 0) << qPrintable(r.out) << qPrintable(r.err);
    }
    static void TearDownTestSuite()
    {
        delete dest;
        dest = nullptr;
    }
    static QString path(const QString &rel) { return dest->path() + QStringLiteral("/usr/") + rel; }

    static QTemporaryDir *dest;
};
QTemporaryDir *InstalledTree::dest = nullptr;

TEST_F(InstalledTree, PutsTheBinaryInBin)
{
    const QFileInfo bin(path(QStringLiteral("bin/tarvelo")));
    EXPECT_TRUE(bin.isFile());
    EXPECT_TRUE(bin.isExecutable());
}

TEST_F(InstalledTree, LauncherValidatesAndOpensMp3Files)
{
    const QString file = path(QStringLiteral("share/applications/tarvelo.desktop"));
    ASSERT_TRUE(QFileInfo::exists(file));
    const CommandResult v = runCommand(QStringLiteral("desktop-file-validate"), { file });
    EXPECT_EQ(v.exitCode, 0) << qPrintable(v.out) << qPrintable(v.err);
    EXPECT_TRUE(v.out.trimmed().isEmpty()) << "no hints either: " << qPrintable(v.out);

    // The keys of the [Desktop Entry] group, read as the format has them: one key=value a
    // line, lists as ";"-terminated text.
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly | QIODevice::Text));
    QHash<QString, QString> keys;
    bool inGroup = false;
    for (const QString &line : QString::fromUtf8(in.readAll()).split(u'\n')) {
        if (line.startsWith(u'['))
            inGroup = line == QLatin1String("[Desktop Entry]");
        else if (inGroup && line.contains(u'='))
            keys.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
    }
    const auto text = [&](const char *key) { return keys.value(QLatin1String(key)); };
    EXPECT_EQ(text("Exec"), QStringLiteral("tarvelo %F"));
    EXPECT_TRUE(text("MimeType").split(u';').contains(QStringLiteral("audio/mpeg")));
    EXPECT_EQ(text("Categories"), QStringLiteral("AudioVideo;Audio;Player;"));
    EXPECT_EQ(text("Icon"), QStringLiteral("tarvelo"));
}

TEST_F(InstalledTree, IconsOfEverySizeShowTheProgramsIcon)
{
    for (int size : { 16, 32, 48, 64, 128, 256 }) {
        SCOPED_TRACE(size);
        const QString file =
            path(QStringLiteral("share/icons/hicolor/%1x%1/apps/tarvelo.png").arg(size));
        QImage image;
        ASSERT_TRUE(image.load(file, "PNG")) << qPrintable(file);
        EXPECT_EQ(image.size(), QSize(size, size));
        // The olive disc fills the middle; the corners stay transparent.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        const QColor middle = image.pixelColor(size / 4, size / 2);
        EXPECT_EQ(middle.alpha(), 255);
        EXPECT_GT(middle.green(), middle.blue()) << "olive, not white or grey";
    }
}

TEST_F(InstalledTree, AppStreamMetadataValidatesAndNamesTheLauncher)
{
    const QString file =
        path(QStringLiteral("share/metainfo/io.github.tarvelo.tarvelo.metainfo.xml"));
    ASSERT_TRUE(QFileInfo::exists(file));
    const CommandResult v =
        runCommand(QStringLiteral("appstreamcli"),
                   { QStringLiteral("validate"), QStringLiteral("--no-net"), file }, 60000);
    EXPECT_EQ(v.exitCode, 0) << qPrintable(v.out) << qPrintable(v.err);

    QFile xml(file);
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    const QByteArray body = xml.readAll();
    EXPECT_TRUE(body.contains("<launchable type=\"desktop-id\">tarvelo.desktop</launchable>"));
    EXPECT_TRUE(body.contains("<binary>tarvelo</binary>"));
}

TEST_F(InstalledTree, ManPageFormatsCleanlyAndKeepsUpWithTheProgram)
{
    const QString file = path(QStringLiteral("share/man/man1/tarvelo.1"));
    ASSERT_TRUE(QFileInfo::exists(file));
    // All of groff's warnings, not only man-db's default of undefined macros; a fixed width
    // and a UTF-8 locale make the result the same on every machine.
    const CommandResult man =
        runCommand(QStringLiteral("man"),
                   { QStringLiteral("--warnings=w"), QStringLiteral("-l"), file }, 30000,
                   { QStringLiteral("MANWIDTH=80"), QStringLiteral("LC_ALL=C.UTF-8"),
                     QStringLiteral("MAN_DISABLE_SECCOMP=1") });
    EXPECT_EQ(man.exitCode, 0) << qPrintable(man.err);
    EXPECT_TRUE(man.err.isEmpty()) << qPrintable(man.err);
    EXPECT_TRUE(man.out.contains(QLatin1String("SYNOPSIS")));

    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // The source as a reader sees it: roff writes a dash that must stay one as "\-".
    const QString page =
        QString::fromUtf8(in.readAll()).replace(QLatin1String("\\-"), QLatin1String("-"));

    // Every option that --help lists is documented, and the page names the version that
    // --version gives.
    const QString bin = path(QStringLiteral("bin/tarvelo"));
    const CommandResult help = runCommand(bin, { QStringLiteral("--help") });
    ASSERT_EQ(help.exitCode, 0) << qPrintable(help.err);
    static const QRegularExpression option(QStringLiteral("(?:^|[\\s,])(--?[a-z][a-z-]*)"));
    QStringList listed;
    for (auto it = option.globalMatch(help.out); it.hasNext();)
        listed.append(it.next().captured(1));
    listed.removeDuplicates();
    EXPECT_TRUE(listed.contains(QStringLiteral("--period"))) << qPrintable(help.out);
    for (const QString &o : std::as_const(listed)) {
        EXPECT_TRUE(page.contains(QRegularExpression(QStringLiteral("(?<![\\w-])") +
                                                     QRegularExpression::escape(o) +
                                                     QStringLiteral("(?![\\w-])"))))
            << qPrintable(o) << " is in --help but not in the manual page";
    }

    const CommandResult version = runCommand(bin, { QStringLiteral("--version") });
    ASSERT_EQ(version.exitCode, 0);
    const QString number = version.out.trimmed().section(u' ', -1);
    EXPECT_TRUE(page.startsWith(QStringLiteral(".TH TARVELO 1 ")));
    EXPECT_TRUE(page.section(u'\n', 0, 0).contains(QStringLiteral("\"Tarvelo %1\"").arg(number)))
        << "the page is of another version than " << qPrintable(number);
}

} // namespace
} // namespace tarvelo::testing
