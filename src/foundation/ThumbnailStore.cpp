/*
 * Turns picture requests into jobs on the queue and files the results in a cache bounded by bytes.
 * A request enters `m_underWay` and `m_waiting`; `startWaiting` moves it to `make` when a slot is
 * free, and `make` resumes on the store's thread to release the slot, file the picture and signal.
 * That bookkeeping has no lock, because only the job itself runs elsewhere. Cache, set and rename
 * table share the same entry text, so a change of key has to reach all of them.
 */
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

QString ThumbnailStore::entryOf(const QString& key, int side)
{
    // The side comes first, so 160 and "a.jpg" give "160|a.jpg"; digits hold no bar, so the first
    // bar always ends the side, whatever the key contains.
    return QString::number(side) + QLatin1Char('|') + key;
}

std::optional<QImage> ThumbnailStore::thumbnail(const QString& key) const
{
    return picture(key, m_maxSide);
}

std::optional<QImage> ThumbnailStore::picture(const QString& key, int maxSide) const
{
    if (const QImage* image = m_cache.object(entryOf(key, maxSide)))
        return *image;
    return std::nullopt;
}

std::optional<QImage> ThumbnailStore::largestHeld(const QString& key, std::initializer_list<int> sides) const
{
    std::optional<QImage> best;
    for (const int side : sides) {
        std::optional<QImage> held = picture(key, side);
        // Areas are compared in 64 bits, and a tie keeps the side listed earlier: 320 x 240
        // (76,800 pixels) beats 200 x 300 (60,000).
        if (held && (!best || held->width() * qint64(held->height()) > best->width() * qint64(best->height())))
            best = std::move(held);
    }
    return best;
}

void ThumbnailStore::request(const QString& key)
{
    request(key, m_maxSide);
}

void ThumbnailStore::request(const QString& key, int maxSide)
{
    request(key, maxSide, {});
}

void ThumbnailStore::request(const QString& key, int maxSide, Maker make)
{
    const QString entry = entryOf(key, maxSide);
    if (key.isEmpty() || maxSide < 1 || m_cache.contains(entry) || m_underWay.contains(entry))
        return;
    m_underWay.insert(entry);
    m_waiting.push_back({key, maxSide, std::move(make)});
    if (int(m_waiting.size()) > kMaxWaiting) {
        // The dropped request must leave the set as well, or asking for it again would be ignored
        // for good.
        m_underWay.remove(entryOf(m_waiting.front().key, m_waiting.front().side));
        m_waiting.pop_front();
    }
    startWaiting();
}

void ThumbnailStore::startWaiting()
{
    while (m_running < kConcurrent && !m_waiting.empty()) {
        Wanted wanted = std::move(m_waiting.back());
        m_waiting.pop_back();
        ++m_running;
        m_scope.spawn(make(std::move(wanted)));
    }
}

void ThumbnailStore::clear()
{
    m_cache.clear();
}

void ThumbnailStore::rename(const QString& from, const QString& to)
{
    if (from.isEmpty() || to.isEmpty() || from == to)
        return;
    const QString suffix = QLatin1Char('|') + from;
    const auto sideOf = [&](const QString& entry) { return QStringView(entry).chopped(suffix.size()).toInt(); };
    // `keys()` returns a copy of the list, so entries can be taken out and inserted while looping.
    for (const QString& entry : m_cache.keys()) {
        if (!entry.endsWith(suffix))
            continue;
        const QString moved = entryOf(to, sideOf(entry));
        QImage* image = m_cache.take(entry);
        // `take` hands over ownership, so an image that is not put back must be deleted here; a
        // picture already held under the new key stays.
        if (!image || m_cache.contains(moved)) {
            delete image;
            continue;
        }
        const qsizetype cost = std::max<qsizetype>(image->sizeInBytes(), 1);
        m_cache.insert(moved, image, cost);
    }
    // Waiting requests change key before the set is scanned below, so they get no redirect: their
    // job will already run under the new key.
    for (Wanted& waiting : m_waiting) {
        if (waiting.key != from)
            continue;
        m_underWay.remove(entryOf(from, waiting.side));
        waiting.key = to;
        m_underWay.insert(entryOf(to, waiting.side));
    }
    // Being made: the picture goes under the new key when it comes, and the new key is not asked again meanwhile.
    for (const QString& entry : QSet<QString>(m_underWay)) {
        if (!entry.endsWith(suffix))
            continue;
        const QString moved = entryOf(to, sideOf(entry));
        m_renamed.insert(entry, moved);
        m_underWay.insert(moved);
    }
    emit thumbnailReady(to);
}

Co::Task<> ThumbnailStore::make(Wanted wanted)
{
    // The job holds copies of the decoder and the request, so it reads no member of the store
    // while on another thread.
    auto job = [decoder = m_decoder, wanted]() -> std::optional<QImage> {
        auto image = wanted.make ? wanted.make() : decoder(wanted.key, wanted.side);
        if (image && image->isNull())
            return std::nullopt;
        return image;
    };
    std::optional<QImage> image = co_await Co::runOn(m_queue, this, job);
    QString entry = entryOf(wanted.key, wanted.side);
    m_underWay.remove(entry);
    if (const auto renamed = m_renamed.constFind(entry); renamed != m_renamed.cend()) {
        // Its file was renamed while it was made: it is filed under the new name.
        entry = *renamed;
        m_renamed.erase(renamed);
        m_underWay.remove(entry);
        wanted.key = QStringView(entry).sliced(entry.indexOf(QLatin1Char('|')) + 1).toString();
    }
    // The slot is released and refilled before any signal goes out, and on failure too; otherwise
    // three failed pictures would stop all further work.
    --m_running;
    startWaiting();
    if (!image) {
        emit thumbnailFailed(wanted.key);
        co_return;
    }
    // A picture larger than the whole cache would only push everything else out.
    const qsizetype cost = std::max<qsizetype>(image->sizeInBytes(), 1);
    if (cost > m_cache.maxCost())
        co_return;
    m_cache.insert(entry, new QImage(std::move(*image)), cost);
    emit thumbnailReady(wanted.key);
}
