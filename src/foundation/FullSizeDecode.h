#pragma once

#include <QByteArray>
#include <QImage>

#include <condition_variable>
#include <memory>
#include <mutex>

class JobQueue;

/// A photo's full-size decode, begun on a pool as soon as its bytes are in
/// memory (while its file is still being written) and taken once by whoever
/// stores the photo. Made on any thread; `take` never on the GUI thread.
class FullSizeDecode {
public:
    /// Decodes `data` as `PlatformImage::from` does, on `jobs`.
    static std::shared_ptr<FullSizeDecode> start(JobQueue& jobs, QByteArray data);

    /// Waits for the decode and takes the picture out; a null image when the
    /// bytes did not decode, the job was dropped unrun, or it was taken before.
    QImage take();

private:
    struct Unfinished;
    FullSizeDecode() = default;
    void finish(QImage image);

    std::mutex m_mutex;
    std::condition_variable m_finished;
    bool m_done = false;
    QImage m_image;
};
