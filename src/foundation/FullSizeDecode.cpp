/*
 * Recodes a photo to JPEG in a queued job while other threads wait for the outcome. Both factories
 * submit a job that ends in finish; a streamed one may call pictured earlier. The waiters sleep on
 * one condition variable until their flag is set. Flags and results change only under m_mutex, and
 * a flag once set is never cleared.
 */
#include "foundation/FullSizeDecode.h"

#include "foundation/ArrivingBytes.h"
#include "foundation/async/JobQueue.h"

#include <utility>

/// Held by the job and its copies: a job dropped unrun still ends the wait, with no picture.
struct FullSizeDecode::Unfinished {
    explicit Unfinished(std::shared_ptr<FullSizeDecode> target)
        : target(std::move(target))
    {
    }
    // A copy would call finish at its own end and could cut the wait short.
    Unfinished(const Unfinished&) = delete;
    Unfinished& operator=(const Unfinished&) = delete;
    // After a normal run this changes nothing, as m_done is already set.
    ~Unfinished() { target->finish(std::nullopt); }

    std::shared_ptr<FullSizeDecode> target;
};

std::shared_ptr<FullSizeDecode> FullSizeDecode::start(JobQueue& jobs, QByteArray data)
{
    // The constructor is private, out of make_shared's reach.
    std::shared_ptr<FullSizeDecode> decode(new FullSizeDecode);
    auto unfinished = std::make_shared<Unfinished>(decode);
    // The bytes are let go on the pool as soon as they are encoded.
    jobs.submit([unfinished, data = std::move(data)]() mutable {
        unfinished->target->finish(
            PlatformImage::recodedJpeg(std::exchange(data, QByteArray()), PlatformImage::kStoredJpegQuality));
    });
    return decode;
}

std::shared_ptr<FullSizeDecode> FullSizeDecode::stream(
    JobQueue& jobs, std::shared_ptr<const ArrivingBytes> bytes, int pictureSide)
{
    std::shared_ptr<FullSizeDecode> decode(new FullSizeDecode);
    auto unfinished = std::make_shared<Unfinished>(decode);
    // The job holds a pool thread while the bytes come: it reads them as they arrive.
    jobs.submit([unfinished, bytes = std::move(bytes), pictureSide]() mutable {
        FullSizeDecode& target = *unfinished->target;
        auto photo = PlatformImage::recodedJpeg(*bytes, PlatformImage::kStoredJpegQuality, pictureSide,
            [&target](std::optional<QImage> picture) { target.pictured(std::move(picture)); });
        // Drops the job's hold on the bytes before the waiters wake.
        bytes.reset();
        target.finish(std::move(photo));
    });
    return decode;
}

void FullSizeDecode::finish(std::optional<PlatformImage::RecodedJpeg> photo)
{
    {
        const std::lock_guard lock(m_mutex);
        // The first outcome stands; the destructor's empty one must not replace a photo.
        if (m_done)
            return;
        m_done = true;
        // Frees callers of picture when no picture was handed over, as after start.
        m_pictured = true;
        m_photo = std::move(photo);
    }
    // Waiters for either flag share this variable, so all must wake and check their own.
    m_finished.notify_all();
}

void FullSizeDecode::pictured(std::optional<QImage> picture)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_pictured)
            return;
        m_pictured = true;
        m_picture = std::move(picture);
    }
    m_finished.notify_all();
}

std::optional<QImage> FullSizeDecode::picture()
{
    std::unique_lock lock(m_mutex);
    m_finished.wait(lock, [this] { return m_pictured; });
    return m_picture;
}

std::optional<PlatformImage::RecodedJpeg> FullSizeDecode::take()
{
    std::unique_lock lock(m_mutex);
    m_finished.wait(lock, [this] { return m_done; });
    // m_done stays set, so a second take returns none without waiting.
    return std::exchange(m_photo, std::nullopt);
}
