#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace tarvelo::services {

// The playing lengths of MP3 files, found from their frames (mp3::analyze) on a thread of
// their own, so that the GUI thread never reads a file to show one. Each path is read once;
// what was found is kept for the life of the object. Used from one thread, the one the
// object lives on.
class TrackLengths final : public QObject
{
    Q_OBJECT

public:
    explicit TrackLengths(QObject *parent = nullptr);
    // Waits for a read under way; what was still to be read is not.
    ~TrackLengths() override;
    TrackLengths(const TrackLengths &) = delete;
    TrackLengths &operator=(const TrackLengths &) = delete;

    // The length in microseconds once it is known (0: a file whose length cannot be told:
    // missing, unreadable, no MPEG audio). Nullopt until then: the file is read meanwhile,
    // and found() follows.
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
    // Takes what the reading thread found; queued to this object's thread.
    Q_INVOKABLE void deliver();
    // The reading thread.
    void run();

    // This object's thread only.
    QHash<QString, qint64> known_;
    QSet<QString> asked_;

    // Handed between the two threads under the mutex.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<QString> toRead_;
    std::vector<std::pair<QString, qint64>> read_;
    bool stopping_ = false;

    // Last: started once everything it uses exists.
    std::thread thread_;
};

} // namespace tarvelo::services
