#include "services/tracklengths.h"

#include "services/filename.h"
#include "services/mp3layout.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace tarvelo::services {

TrackLengths::TrackLengths(QObject *parent)
    : QObject(parent)
    , thread_([this] { run(); })
{}

TrackLengths::~TrackLengths()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

std::optional<qint64> TrackLengths::lookup(const QString &path)
{
    if (const auto it = known_.constFind(path); it != known_.constEnd())
        return *it;
    if (!asked_.contains(path)) {
        asked_.insert(path);
        {
            std::lock_guard lock(mutex_);
            toRead_.push_back(path);
        }
        wake_.notify_one();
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

void TrackLengths::deliver()
{
    std::vector<std::pair<QString, qint64>> read;
    {
        std::lock_guard lock(mutex_);
        read.swap(read_);
    }
    for (auto &[path, length] : read) {
        asked_.remove(path);
        // A command may have read it meanwhile (lengthNow): it is known already.
        if (known_.contains(path))
            continue;
        known_.insert(path, length);
        emit found(path);
    }
}

void TrackLengths::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !toRead_.empty(); });
        if (stopping_)
            return;
        QString path = std::move(toRead_.front());
        toRead_.pop_front();
        lock.unlock();
        const qint64 length = readLength(path);
        lock.lock();
        const bool first = read_.empty();
        read_.emplace_back(std::move(path), length);
        // One delivery takes all that was read before it runs. Queued to this object's
        // thread; the destructor joins this thread before the object goes, and Qt drops a
        // delivery still queued for a deleted object.
        if (first)
            QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
    }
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
