#pragma once

#include "foundation/JpegRecode.h"

#include <QByteArray>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

class JobQueue;

/// A photo's full-size decode into the JPEG it is stored as, begun on a pool as
/// soon as its bytes are in memory (while its file is still being written) and
/// taken once by whoever stores the photo. Made on any thread; `take` never on
/// the GUI thread.
class FullSizeDecode {
public:
    /// `PlatformImage::recodedJpeg(data, PlatformImage::kStoredJpegQuality)`, on `jobs`.
    static std::shared_ptr<FullSizeDecode> start(JobQueue& jobs, QByteArray data);

    /// Waits for the encode and takes it out; none when the bytes did not
    /// decode, the job was dropped unrun, or it was taken before.
    std::optional<PlatformImage::RecodedJpeg> take();

private:
    struct Unfinished;
    FullSizeDecode() = default;
    void finish(std::optional<PlatformImage::RecodedJpeg> photo);

    std::mutex m_mutex;
    std::condition_variable m_finished;
    bool m_done = false;
    std::optional<PlatformImage::RecodedJpeg> m_photo;
};
