#include "foundation/FullSizeDecode.h"

#include "foundation/async/JobQueue.h"

#include <utility>

/// Held by the job and its copies: a job dropped unrun still ends the wait, with no picture.
struct FullSizeDecode::Unfinished {
    explicit Unfinished(std::shared_ptr<FullSizeDecode> target)
        : target(std::move(target))
    {
    }
    Unfinished(const Unfinished&) = delete;
    Unfinished& operator=(const Unfinished&) = delete;
    ~Unfinished() { target->finish(std::nullopt); }

    std::shared_ptr<FullSizeDecode> target;
};

std::shared_ptr<FullSizeDecode> FullSizeDecode::start(JobQueue& jobs, QByteArray data)
{
    std::shared_ptr<FullSizeDecode> decode(new FullSizeDecode);
    auto unfinished = std::make_shared<Unfinished>(decode);
    // The bytes are let go on the pool as soon as they are encoded.
    jobs.submit([unfinished, data = std::move(data)]() mutable {
        unfinished->target->finish(
            PlatformImage::recodedJpeg(std::exchange(data, QByteArray()), PlatformImage::kStoredJpegQuality));
    });
    return decode;
}

void FullSizeDecode::finish(std::optional<PlatformImage::RecodedJpeg> photo)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_done)
            return;
        m_done = true;
        m_photo = std::move(photo);
    }
    m_finished.notify_all();
}

std::optional<PlatformImage::RecodedJpeg> FullSizeDecode::take()
{
    std::unique_lock lock(m_mutex);
    m_finished.wait(lock, [this] { return m_done; });
    return std::exchange(m_photo, std::nullopt);
}
