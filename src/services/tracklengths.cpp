#include "services/tracklengths.h"

#include "services/filename.h"
#include "services/mp3layout.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace tarvelo::services {

TrackLengths::TrackLengths(QObject *parent)
    : QObject(parent)
{
    // One file at a time: the reads are rare (once per new track) and short.
    pool_.setMaxThreadCount(1);
}

TrackLengths::~TrackLengths()
{
    pool_.waitForDone();
}

std::optional<qint64> TrackLengths::lookup(const QString &path)
{
    if (const auto it = known_.constFind(path); it != known_.constEnd())
        return *it;
    if (!reading_.contains(path)) {
        reading_.insert(path);
        // The pool is waited for before this object goes, so the answer always has somewhere
        // to go; it is handed over through this object's event queue.
        pool_.start([this, path] {
            const qint64 length = readLength(path);
            QMetaObject::invokeMethod(
                this, [this, path, length] { take(path, length); }, Qt::QueuedConnection);
        });
    }
    return std::nullopt;
}

qint64 TrackLengths::lengthNow(const QString &path)
{
    if (const auto it = known_.constFind(path); it != known_.constEnd())
        return *it;
    const qint64 length = readLength(path);
    known_.insert(path, length);
    return length;
}

void TrackLengths::take(const QString &path, qint64 length)
{
    reading_.remove(path);
    if (known_.contains(path))
        return;
    known_.insert(path, length);
    emit found(path);
}

qint64 TrackLengths::readLength(const QString &path)
{
    // Opened by the name's bytes, which QFile would decode and re-encode with losses.
    QFile file;
    const int fd = ::open(fileNameBytes(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return 0;
    }
    const auto read = [&file](std::uint64_t offset, unsigned char *buf, std::size_t len) {
        if (!file.seek(static_cast<qint64>(offset)))
            return std::size_t { 0 };
        const qint64 got = file.read(reinterpret_cast<char *>(buf), static_cast<qint64>(len));
        return got > 0 ? static_cast<std::size_t>(got) : std::size_t { 0 };
    };
    const auto layout = mp3::analyze(static_cast<std::uint64_t>(file.size()), read);
    if (!layout || layout->first.sampleRate <= 0)
        return 0;
    return layout->totalFrames * layout->first.samples * 1'000'000LL / layout->first.sampleRate;
}

} // namespace tarvelo::services
