#pragma once

#include "templates/VraxRenderError.h"

#include <QFuture>
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QObject;
class QThreadPool;

/// What one preview render gave: the picture, or why there is none.
struct VraxPreviewResult {
    std::optional<QImage> image;
    QSize templatePixels; ///< the template's full size in pixels (set when it parsed)
    qsizetype layerCount = 0; ///< its top-level layers (set when it parsed)
    std::optional<QString> parseError; ///< the reader's message when the file did not parse
    std::optional<VraxRenderError> renderError;
    /// A copy no larger than asked for, for showing: scaling a full print
    /// template down is too slow for the GUI thread. The image itself when small.
    std::optional<QImage> display;

    /// One line saying why there is no picture; empty when there is one.
    QString failure() const;
};

/// Turning a template file into a picture off the GUI thread: a new reader
/// parses the file, the renderer draws it without photos or stamp values.
/// Jobs share one small thread pool, so a category of many templates queues
/// instead of starting a thread per template.
namespace VraxPreviewJob {

/// Jobs of a higher priority leave the queue first; equal ones in order.
enum class Priority : int { thumbnail = 0, preview = 1 };

/// What to make of a template file.
struct Request {
    std::optional<int> maxPixelSide; ///< none: full size; else drawn at most this large
    std::optional<int> displayPixels; ///< also a display copy at most this large
    Priority priority = Priority::preview;
};

/// A job handed to the pool. Its future gives the result, or none when the
/// job was withdrawn before a thread took it.
class Pending {
public:
    Pending() = default;

    QFuture<std::optional<VraxPreviewResult>> future() const { return m_future; }

    /// Withdraws the job if no thread has taken it yet (then it never runs);
    /// true when withdrawn. A job already running goes on to its end.
    bool withdraw() const;

    /// Calls `done` on `context`'s thread with the result (none when the job
    /// was withdrawn); never after `context` is gone. (A context-bound
    /// continuation of the future itself may run on a deleted context here.)
    void whenDone(QObject* context, std::function<void(const std::optional<VraxPreviewResult>&)> done) const;

private:
    friend Pending start(const QString&, const Request&);
    enum Stage : std::uint8_t { queued, running, withdrawn };
    QFuture<std::optional<VraxPreviewResult>> m_future;
    std::shared_ptr<std::atomic<std::uint8_t>> m_stage;
};

/// The shared pool: a few threads, fewer than the machine has cores. It
/// waits for its jobs when the application is about to quit; code that ends
/// the GUI application without quitting it (tests) waits for it first.
QThreadPool& pool();

/// Starts the job for the file at `path`.
Pending start(const QString& path, const Request& request);

/// The job's work itself, on the calling thread.
VraxPreviewResult run(const QString& path, const Request& request);

} // namespace VraxPreviewJob
