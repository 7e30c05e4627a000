/*
 * Reads photo records on background workers and keeps them by key. A key moves from m_reading to
 * m_held when its read ends, and request ignores keys found in either.
 */
#include "media/detail/PhotoRecordLoader.h"

#include "foundation/async/CoAwait.h"
#include "foundation/async/JobQueue.h"

PhotoRecordLoader::PhotoRecordLoader(QObject* parent)
    : QObject(parent)
    , m_jobs(std::make_unique<BackgroundJobs>(2))
{
}

PhotoRecordLoader::~PhotoRecordLoader() = default;

void PhotoRecordLoader::request(const QString& key, Read read)
{
    if (m_held.contains(key) || m_reading.contains(key))
        return;
    m_reading.insert(key);
    m_scope.spawn(readTask(key, std::move(read)));
}

// The pointer leads into the hash, so a later insert may invalidate it; it must not be kept.
const UnifiedPhotoInfo* PhotoRecordLoader::held(const QString& key) const
{
    const auto found = m_held.constFind(key);
    return found == m_held.constEnd() ? nullptr : &*found;
}

int PhotoRecordLoader::inFlight() const
{
    return int(m_reading.size());
}

Co::Task<> PhotoRecordLoader::readTask(QString key, Read read)
{
    auto job = [key, read = std::move(read), hook = m_beforeRead] {
        if (hook)
            hook(key);
        return read();
    };
    UnifiedPhotoInfo record = co_await Co::runOn(*m_jobs, this, job);
    // Both sets are updated before the signal, so a slot that calls held finds the record.
    m_reading.remove(key);
    m_held.insert(key, std::move(record));
    emit ready(key);
}
