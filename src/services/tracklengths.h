#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <optional>

namespace tarvelo::services {

// The playing lengths of MP3 files, found from their frames (mp3::analyze) on a thread of
// their own, so that the GUI thread never reads a file to show one. Each path is read once;
// what was found is kept for the life of the object.
class TrackLengths final : public QObject
{
    Q_OBJECT

public:
    explicit TrackLengths(QObject *parent = nullptr);
    // Waits for a read under way.
    ~TrackLengths() override;
    TrackLengths(const TrackLengths &) = delete;
    TrackLengths &operator=(const TrackLengths &) = delete;

    // The length in microseconds once it is known (0: a file whose length cannot be told:
    // missing, unreadable, no MPEG audio). Nullopt until then: the file is read meanwhile,
    // and found() follows, on this object's thread.
    std::optional<qint64> lookup(const QString &path);

    // The length, read on the calling thread when it is not known yet: for a command that
    // needs it at once.
    qint64 lengthNow(const QString &path);

    // Reads the length of one file; 0 when it cannot be told.
    static qint64 readLength(const QString &path);

signals:
    // The length of `path` is known now.
    void found(const QString &path);

private:
    void take(const QString &path, qint64 length);

    QHash<QString, qint64> known_;
    QSet<QString> reading_;
    QThreadPool pool_;
};

} // namespace tarvelo::services
