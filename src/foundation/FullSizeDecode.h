#pragma once

#include "foundation/JpegRecode.h"

#include <QByteArray>
#include <QImage>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

class ArrivingBytes;
class JobQueue;

/// A photo's full-size decode into the JPEG it is stored as, begun on a pool as
/// soon as its bytes are in memory (while its file is still being written) and
/// taken once by whoever stores the photo. Made on any thread; `take` never on
/// the GUI thread.
class FullSizeDecode {
public:
    /// `PlatformImage::recodedJpeg(data, PlatformImage::kStoredJpegQuality)`, on `jobs`.
    static std::shared_ptr<FullSizeDecode> start(JobQueue& jobs, QByteArray data);
    /// The same for a photo still arriving: the decode keeps pace with its bytes, and
    /// makes its picture no larger than `pictureSide` on the way (the grid's).
    static std::shared_ptr<FullSizeDecode> stream(
        JobQueue& jobs, std::shared_ptr<const ArrivingBytes> bytes, int pictureSide);

    /// Waits for the encode and takes it out; none when the bytes did not
    /// decode, the job was dropped unrun, or it was taken before.
    std::optional<PlatformImage::RecodedJpeg> take();
    /// Waits for the picture a streamed decode makes on the way (before its encode ends);
    /// none without one. Any number of times.
    std::optional<QImage> picture();

private:
    struct Unfinished;
    FullSizeDecode() = default;
    void finish(std::optional<PlatformImage::RecodedJpeg> photo);
    void pictured(std::optional<QImage> picture);

    std::mutex m_mutex;
    std::condition_variable m_finished;
    bool m_done = false;
    bool m_pictured = false;
    std::optional<PlatformImage::RecodedJpeg> m_photo;
    std::optional<QImage> m_picture;
};
