// File names carried with their bytes: decoding, encoding back, what a user reads, URLs, and
// the paths a dialog gives back decoded with replacement characters.
#include "app/commandline.h"
#include "playlist/playlist.h"
#include "services/filename.h"

#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvelo::services {
namespace {

// Spaced hex makes a failed comparison show the exact bytes.
std::string hex(const QByteArray &bytes)
{
    return bytes.toHex(' ').toStdString();
}

struct BytesCase
{
    const char *what;
    QByteArray bytes;
    // Each byte that does not decode shows as one U+FFFD, so a four-byte invalid sequence shows as
    // four of them.
    QString shown; // as a user reads it
};

TEST(FileName, EveryByteStringComesBackWhole)
{
    const QString r(QChar(0xFFFD));
    const BytesCase cases[] = {
        { "ASCII", "/m/a b.mp3", QStringLiteral("/m/a b.mp3") },
        { "UTF-8 Chinese", "/\xe9\x9f\xb3\xe4\xb9\x90/\xe6\x99\xb4.mp3",
          QStringLiteral("/音乐/晴.mp3") },
        { "four-byte UTF-8", "\xf0\x9f\x8e\xb5.mp3", QStringLiteral("🎵.mp3") },
        { "Latin-1", "/m/caf\xe9.mp3", QStringLiteral("/m/caf") + r + QStringLiteral(".mp3") },
        { "GBK", "/m/\xd2\xf4\xc0\xd6.mp3",
          QStringLiteral("/m/") + r + r + r + r + QStringLiteral(".mp3") },
        { "GBK with 0x5C as a second byte", "\xd5\x5c.mp3", r + QStringLiteral("\\.mp3") },
        { "overlong slash",
          "a\xc0\xaf"
          "b",
          QStringLiteral("a") + r + r + u'b' },
        { "encoded surrogate", "\xed\xa0\x80", r + r + r },
        { "above U+10FFFF", "\xf4\x90\x80\x80", r + r + r + r },
        { "cut short at the end", "x\xe6\x99", QStringLiteral("x") + r + r },
        { "lone continuation bytes", "\x80\xbf", r + r },
        { "UTF-8 of U+FFFD itself", "\xef\xbf\xbd", r },
        { "empty", "", QString() },
    };
    // For every case, the bytes must round-trip through the QString unchanged, even where they are
    // not valid UTF-8.
    for (const BytesCase &c : cases) {
        const QString name = fileNameFromBytes(c.bytes);
        EXPECT_EQ(hex(fileNameBytes(name)), hex(c.bytes)) << c.what;
        // A real U+FFFD in the bytes also shows as one U+FFFD. It still encodes back to its own
        // bytes, so it stays distinct from a replaced byte.
        EXPECT_EQ(fileNameForDisplay(name), c.shown) << c.what;
        // Decoding agrees with Qt's wherever the bytes are UTF-8.
        if (!c.shown.contains(r)) {
            // Cases whose shown text holds U+FFFD are skipped here, including the one where the
            // bytes really are U+FFFD.
            EXPECT_EQ(name, QString::fromUtf8(c.bytes)) << c.what;
        }
    }
}

TEST(FileName, RowsAndDisplayNamesShowReplacementCharacters)
{
    const QString name = fileNameFromBytes("/m/caf\xe9.mp3");
    // displayName keeps only the last path component. rowText puts the row number and padding
    // before it.
    EXPECT_EQ(playlist::displayName(name), QStringLiteral("caf\uFFFD.mp3"));
    EXPECT_EQ(playlist::rowText(7, name), QStringLiteral("7:   caf\uFFFD.mp3"));
}

TEST(FileName, UrlsKeepTheBytes)
{
    const QByteArray latin1 = "/m/caf\xe9 x.mp3";
    const QString name = fileNameFromBytes(latin1);
    const QUrl url = fileUrl(name);
    // The URL percent-encodes the raw name bytes, not the UTF-8 of a replacement character.
    EXPECT_EQ(url.toString(QUrl::FullyEncoded), QStringLiteral("file:///m/caf%E9%20x.mp3"));
    EXPECT_EQ(hex(fileNameBytes(fileNameFromUrl(url))), hex(latin1));
    EXPECT_EQ(
        hex(fileNameBytes(fileNameFromUrl(QUrl(QStringLiteral("file:///m/%D2%F4%C0%D6.mp3"))))),
        hex("/m/\xd2\xf4\xc0\xd6.mp3"));
    // A name in UTF-8 gives the URL it always had.
    const QString utf8 = QStringLiteral("/音乐/a b.mp3");
    EXPECT_EQ(fileUrl(utf8), QUrl::fromLocalFile(utf8));
    EXPECT_EQ(fileNameFromUrl(QUrl::fromLocalFile(utf8)), utf8);
    // A URL that is not a file URL gives an empty name.
    EXPECT_TRUE(fileNameFromUrl(QUrl(QStringLiteral("https://example.org/a.mp3"))).isEmpty());
}

TEST(FileName, TheCommandLineKeepsTheBytesOfNamesAndOfTheWorkingFolder)
{
    // The working folder is not valid UTF-8 either, and its bytes must survive being joined to
    // relative names.
    const QString folder = fileNameFromBytes("/home/u/\xc4\xea");
    const app::CommandLine line = app::parseCommandLine({ fileNameFromBytes("caf\xe9.mp3"),
                                                          fileNameFromBytes("/m/\xd2\xf4.mp3"),
                                                          QStringLiteral("file:///m/%E9.mp3") },
                                                        folder);
    ASSERT_EQ(line.files.size(), 3);
    // A relative argument has the working folder and a slash put in front of it.
    EXPECT_EQ(hex(fileNameBytes(line.files.at(0))), hex("/home/u/\xc4\xea/caf\xe9.mp3"));
    EXPECT_EQ(hex(fileNameBytes(line.files.at(1))), hex("/m/\xd2\xf4.mp3"));
    // A file URL argument is percent-decoded straight to its raw bytes.
    EXPECT_EQ(hex(fileNameBytes(line.files.at(2))), hex("/m/\xe9.mp3"));
}

// A dialog that decodes names with replacement characters gives back a path that names
// nothing; the file is found again by its bytes, in the folders along the path as well.
TEST(FileName, PathsADialogDecodedAreFoundAgain)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray base = dir.path().toUtf8();
    // Made with POSIX calls on raw byte paths, so the names on disk hold exactly these bytes and
    // not a QString's encoding of them.
    ASSERT_EQ(::mkdir((base + "/\xc4\xea").constData(), 0700), 0);
    for (const QByteArray &file :
         { QByteArray("/\xc4\xea/caf\xe9.mp3"), QByteArray("/plain.mp3") }) {
        const int fd = ::open((base + file).constData(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    const QString r(QChar(0xFFFD));
    const struct
    {
        const char *what;
        QString given;
        QByteArray found;
    } cases[] = {
        { "two components decoded",
          dir.path() + u'/' + r + r + QStringLiteral("/caf") + r + QStringLiteral(".mp3"),
          base + "/\xc4\xea/caf\xe9.mp3" },
        { "a name that exists as given", dir.path() + QStringLiteral("/plain.mp3"),
          base + "/plain.mp3" },
        { "no entry reads so", dir.path() + QStringLiteral("/x") + r + QStringLiteral(".mp3"),
          (dir.path() + QStringLiteral("/x") + r + QStringLiteral(".mp3")).toUtf8() },
    };
    // A path with replacement characters must map back to the entry on disk whose bytes it stands
    // for. An existing name stays as given, and a path that matches nothing keeps the UTF-8 of the
    // given text.
    for (const auto &c : cases)
        EXPECT_EQ(hex(fileNameBytes(recoverDecodedPath(c.given))), hex(c.found)) << c.what;
}

} // namespace
} // namespace tarvelo::services
