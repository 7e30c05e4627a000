#include "camera/TetheredDownload.h"

#include "camera/ScratchFolder.h"
#include "foundation/ArrivingBytes.h"
#include "foundation/PlatformImage.h"
#include "foundation/async/JobQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace TetheredDownload {

Stored store(const QString& folder, std::uint32_t handle, const QByteArray& bytes, const QByteArray& tag)
{
    return store(folder, ScratchFolder::tetheredBaseName(QDateTime::currentDateTime(), handle), bytes, tag);
}

namespace {

void makeFolder(const QString& folder)
{
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

/// How many bytes are written before their way to the disk is begun.
constexpr qint64 kWritebackStep = 4 << 20;

} // namespace

/// Held by the job and its copies: a job dropped unrun still ends the wait.
struct Writer::Unfinished {
    explicit Unfinished(std::shared_ptr<Writer> target)
        : target(std::move(target))
    {
    }
    Unfinished(const Unfinished&) = delete;
    Unfinished& operator=(const Unfinished&) = delete;
    ~Unfinished() { target->written(); }

    std::shared_ptr<Writer> target;
};

Writer::Writer(QString folder)
    : m_folder(std::move(folder))
{
}

std::shared_ptr<Writer> Writer::follow(
    JobQueue& jobs, const QString& folder, std::shared_ptr<const ArrivingBytes> bytes)
{
    std::shared_ptr<Writer> writer(new Writer(folder));
    auto unfinished = std::make_shared<Unfinished>(writer);
    jobs.submit([unfinished, bytes = std::move(bytes)] { unfinished->target->write(*bytes); });
    return writer;
}

void Writer::write(const ArrivingBytes& bytes)
{
    makeFolder(m_folder);
    if (auto pending = PendingFile::create(m_folder))
        m_pending.emplace(std::move(*pending));
    qint64 begun = 0;
    while (m_pending) {
        const std::optional<QByteArrayView> part = bytes.after(m_pending->size());
        if (!part || part->isEmpty())
            break; // failed (the pending file goes with the writer), or complete
        if (!m_pending->append(*part)) {
            m_pending.reset(); // the whole download is saved at the end instead
            break;
        }
        if (m_pending->size() - begun >= kWritebackStep) {
            m_pending->startWriteback();
            begun = m_pending->size();
        }
    }
}

void Writer::written()
{
    {
        const std::lock_guard lock(m_mutex);
        m_written = true;
    }
    m_done.notify_all();
}

Stored Writer::finish(std::uint32_t handle, const QByteArray& bytes, const QByteArray& tag)
{
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return m_written; });
    }
    if (!m_pending || m_pending->size() != bytes.size())
        return store(m_folder, handle, bytes, tag);
    const QString extension = ScratchFolder::extensionFor(bytes);
    Stored stored{std::nullopt, std::unexpected(QString()), {}};
    const auto start = std::chrono::steady_clock::now();
    stored.file = ScratchFolder::commitUnique(
        *m_pending, m_folder, ScratchFolder::tetheredBaseName(QDateTime::currentDateTime(), handle), extension, tag);
    // What the write adds after the last byte: the parts went while the bytes came.
    stored.writeTime = std::chrono::steady_clock::now() - start;
    m_pending.reset();
    if (extension == QLatin1String("jpg"))
        stored.photoSize = PlatformImage::uprightSize(bytes);
    return stored;
}

Stored store(const QString& folder, const QString& baseName, const QByteArray& bytes, const QByteArray& tag)
{
    const QString extension = ScratchFolder::extensionFor(bytes);
    Stored stored{std::nullopt, std::unexpected(QString()), {}};

    const auto start = std::chrono::steady_clock::now();
    makeFolder(folder);
    stored.file = ScratchFolder::saveUnique(folder, baseName, extension, bytes, tag);
    stored.writeTime = std::chrono::steady_clock::now() - start;

    // Only JPEGs are photos: a raw file holds a small preview that would pass for the photo.
    if (extension == QLatin1String("jpg"))
        stored.photoSize = PlatformImage::uprightSize(bytes);
    return stored;
}

} // namespace TetheredDownload
