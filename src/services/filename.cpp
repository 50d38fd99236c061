/*
 * Converts losslessly between raw file-name bytes and QStrings. Valid UTF-8 decodes normally, and
 * each other byte becomes U+DC80..U+DCFF, which fileNameBytes turns back into the same byte.
 * fileNameForDisplay swaps those escapes for U+FFFD. The URL helpers carry escapes as %XX bytes.
 * recoverDecodedPath maps a path that was decoded with replacement characters back to real names,
 * by listing each folder and comparing display forms.
 */
#include "services/filename.h"

#include <QStringList>
#include <QUrl>

#include <dirent.h>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace tarvelo::services {

namespace {

// Byte b (only 0x80..0xFF reach here) is escaped as U+DC00 + b, e.g. 0xE9 becomes U+DCE9.
constexpr char16_t kEscapeBase = 0xDC00;
constexpr char16_t kReplacement = 0xFFFD;

bool isEscapedByte(char16_t u)
{
    // Lone low surrogates below U+DC80 are not escapes, so fileNameBytes writes them as U+FFFD.
    return u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF;
}

bool isContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at `at` and its code point, or 0 when the bytes
// there are not one: a stray or missing continuation byte, an overlong form, an encoded
// surrogate or a value above U+10FFFF.
int validSequence(QByteArrayView bytes, qsizetype at, char32_t &codePoint)
{
    // Example: E4 B8 AD gives length 3 and value ((4 << 6 | 0x38) << 6) | 0x2D = 0x4E2D.
    const auto lead = static_cast<unsigned char>(bytes[at]);
    int length = 0;
    char32_t value = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, least = 0x10000;
    } else {
        // Stray continuation bytes (0x80..0xBF) and 0xF8..0xFF are never valid leads.
        return 0;
    }
    // A sequence cut off by the end of the name is invalid.
    if (at + length > bytes.size())
        return 0;
    for (int i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(bytes[at + i]);
        if (!isContinuation(b))
            return 0;
        value = (value << 6) | (b & 0x3F);
    }
    // The `least` bound rejects overlong forms: C1 BF would give 0x7F, below 0x80.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    codePoint = value;
    return length;
}

void appendUtf8(QByteArray &out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool exists(const QByteArray &path)
{
    struct stat st
    {};
    // lstat, so a dangling symlink still counts as existing.
    return ::lstat(path.constData(), &st) == 0;
}

// The entry of `folder` whose name, decoded with replacement characters, reads `shown`.
std::optional<QString> entryShownAs(const QString &folder, const QString &shown)
{
    // An empty folder comes from the empty text before an absolute path's first slash, i.e. root.
    const QByteArray where = fileNameBytes(folder.isEmpty() ? QStringLiteral("/") : folder);
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(where.constData()), &::closedir);
    if (!dir)
        return std::nullopt;
    // The first entry in readdir order wins when several names share one display form.
    while (const dirent *entry = ::readdir(dir.get())) {
        const QString name = fileNameFromBytes(entry->d_name);
        if (fileNameForDisplay(name) == shown)
            return name;
    }
    return std::nullopt;
}

} // namespace

QString fileNameFromBytes(QByteArrayView bytes)
{
    QString name;
    name.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        char32_t c = 0;
        const int length = validSequence(bytes, at, c);
        // Only the lead byte is escaped and decoding resumes at the next byte: E4 41 gives U+DCE4
        // then 'A'.
        if (length == 0) {
            name +=
                QChar(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(bytes[at])));
            ++at;
            continue;
        }
        if (c < 0x10000) {
            name += QChar(static_cast<char16_t>(c));
        } else {
            // Code points above U+FFFF take a surrogate pair.
            name += QChar(QChar::highSurrogate(c));
            name += QChar(QChar::lowSurrogate(c));
        }
        at += length;
    }
    return name;
}

QByteArray fileNameBytes(const QString &name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name.at(i).unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < name.size() &&
            QChar::isLowSurrogate(name.at(i + 1).unicode())) {
            appendUtf8(bytes, QChar::surrogateToUcs4(u, name.at(i + 1).unicode()));
            ++i;
        } else if (isEscapedByte(u)) {
            // Subtracting the base gives back the original byte.
            bytes += static_cast<char>(u - kEscapeBase);
        } else if (QChar::isSurrogate(u)) {
            appendUtf8(bytes, kReplacement);
        } else {
            appendUtf8(bytes, u);
        }
    }
    return bytes;
}

QString fileNameForDisplay(QStringView name)
{
    QString shown = name.toString();
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (isEscapedByte(shown.at(i).unicode()))
            shown[i] = QChar(kReplacement);
    }
    return shown;
}

QString fileNameFromUrl(const QUrl &url)
{
    // Any URL that is not a local file gives an empty name.
    if (!url.isLocalFile())
        return {};
    // The encoded form keeps bytes that are no UTF-8 as their %XX escapes.
    const QByteArray path =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return fileNameFromBytes(path);
}

QUrl fileUrl(const QString &name)
{
    const QByteArray bytes = fileNameBytes(name);
    // Names without escapes round-trip through UTF-8, so the ordinary conversion is used.
    if (bytes == name.toUtf8())
        return QUrl::fromLocalFile(name);
    // Everything but '/' is percent-encoded, so escaped bytes travel as their own %XX.
    return QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"));
}

QString recoverDecodedPath(const QString &path)
{
    // Paths without U+FFFD, or that already exist, need no lookup.
    if (!path.contains(QChar(kReplacement)) || exists(fileNameBytes(path)))
        return path;
    const QStringList parts = path.split(u'/');
    QString recovered;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString part = parts.at(i);
        // Part 0 is skipped: it is empty for an absolute path.
        if (i > 0 && part.contains(QChar(kReplacement)) &&
            !exists(fileNameBytes(recovered + u'/' + part))) {
            const auto entry = entryShownAs(recovered, part);
            // One unmatched component makes the whole original path come back.
            if (!entry)
                return path;
            part = *entry;
        }
        recovered += (i > 0 ? QStringLiteral("/") : QString()) + part;
    }
    return recovered;
}

} // namespace tarvelo::services
