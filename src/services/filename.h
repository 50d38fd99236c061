#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class QUrl;

namespace tarvelo::services {

// File names as the program carries them. A Linux file name is a string of bytes, usually
// UTF-8 but not always: old archives keep Latin-1 or GBK names. Qt decodes names with
// replacement characters, after which such a file can no longer be opened. Here a name is
// decoded as UTF-8 and every byte that is not part of a valid UTF-8 sequence becomes the
// lone low surrogate U+DC00 + byte (U+DC80 to U+DCFF), which valid UTF-8 can never produce.
// The name then travels as a QString through the playlist and back to its exact bytes.

// The name for `bytes`, every byte kept.
QString fileNameFromBytes(QByteArrayView bytes);

// The bytes of a name made by fileNameFromBytes, or of any other text (as UTF-8). A lone
// surrogate that stands for no byte is written as U+FFFD.
QByteArray fileNameBytes(const QString &name);

// The name as a user reads it: each byte that could not be decoded as U+FFFD.
QString fileNameForDisplay(QStringView name);

// The local file a file: URL names, its percent-encoded bytes kept; empty for any other URL.
QString fileNameFromUrl(const QUrl &url);

// The file: URL of a name, with its undecodable bytes percent-encoded as they are.
QUrl fileUrl(const QString &name);

// A path that a dialog gave back after decoding it with replacement characters: each
// component that names nothing as given is looked up among its folder's entries, by the
// text that decoding with replacement gives. The path is returned unchanged when it names a
// file already or when no entry matches.
QString recoverDecodedPath(const QString &path);

} // namespace tarvelo::services
