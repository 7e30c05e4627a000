#include "foundation/ThumbnailStore.h"

#include "foundation/async/CoAwait.h"

ThumbnailStore::ThumbnailStore(JobQueue& queue, Decoder decoder, int maxSide, qsizetype maxBytes, QObject* parent)
    : QObject(parent)
    , m_queue(queue)
    , m_decoder(std::move(decoder))
    , m_maxSide(maxSide)
    , m_cache(maxBytes)
{
}

ThumbnailStore::~ThumbnailStore() = default;

std::optional<QImage> ThumbnailStore::thumbnail(const QString& key) const
{
    if (const QImage* image = m_cache.object(key))
        return *image;
    return std::nullopt;
}

void ThumbnailStore::request(const QString& key)
{
    if (key.isEmpty() || m_cache.contains(key) || m_underWay.contains(key))
        return;
    m_underWay.insert(key);
    m_waiting.push_back(key);
    if (int(m_waiting.size()) > kMaxWaiting) {
        m_underWay.remove(m_waiting.front());
        m_waiting.pop_front();
    }
    startWaiting();
}

void ThumbnailStore::startWaiting()
{
    while (m_running < kConcurrent && !m_waiting.empty()) {
        QString key = std::move(m_waiting.back());
        m_waiting.pop_back();
        ++m_running;
        m_scope.spawn(make(std::move(key)));
    }
}

void ThumbnailStore::clear()
{
    m_cache.clear();
}

Co::Task<> ThumbnailStore::make(QString key)
{
    auto job = [decoder = m_decoder, key, side = m_maxSide]() -> std::optional<QImage> {
        auto image = decoder(key, side);
        if (image && image->isNull())
            return std::nullopt;
        return image;
    };
    std::optional<QImage> image = co_await Co::runOn(m_queue, this, job);
    m_underWay.remove(key);
    --m_running;
    startWaiting();
    if (!image)
        co_return;
    // A picture larger than the whole cache would only push everything else out.
    const qsizetype cost = std::max<qsizetype>(image->sizeInBytes(), 1);
    if (cost > m_cache.maxCost())
        co_return;
    m_cache.insert(key, new QImage(std::move(*image)), cost);
    emit thumbnailReady(key);
}
