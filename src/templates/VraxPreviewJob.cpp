/*
 * Parses a template file and renders it on pool threads, handing back the picture or the error
 * that stopped it. start() queues a task that shares one atomic stage with its Pending. The
 * worker's step from queued to running and withdraw()'s step from queued to withdrawn compete for
 * that value, so a job is either run or withdrawn, not both. whenDone() brings the result back to
 * the context's thread through a future watcher.
 */
#include "templates/VraxPreviewJob.h"

#include "templates/VraxTemplateParser.h"
#include "templates/VraxTemplateRenderer.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/qtconcurrenttask.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMaxThreads = 4;

// Drops the fraction, so 99.9 gives 99. A NaN or infinite side gives 0, and the clamp keeps the
// cast within the range of int.
QSize truncatedPixels(const QSizeF& size)
{
    const auto side = [](double v) { return std::isfinite(v) ? static_cast<int>(std::clamp(v, 0.0, 1e9)) : 0; };
    return QSize(side(size.width()), side(size.height()));
}

} // namespace

QString VraxPreviewResult::failure() const
{
    if (image)
        return {};
    if (parseError)
        return *parseError;
    if (renderError)
        return renderError->message();
    return QStringLiteral("unknown");
}

namespace VraxPreviewJob {

QThreadPool& pool()
{
    static QThreadPool* shared = [] {
        Q_ASSERT(QCoreApplication::instance());
        auto* p = new QThreadPool(QCoreApplication::instance());
        // One core is left for the rest: 8 cores give 4 threads, 3 give 2, and a single core still
        // gives 1.
        p->setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, kMaxThreads));
        p->setObjectName(QStringLiteral("VraxPreviewJob"));
        // Jobs draw text, which needs the GUI application: they must end
        // before it goes, and the application's own deletion of its children
        // comes too late for that.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, p, [p] { p->waitForDone(); });
        return p;
    }();
    return *shared;
}

VraxPreviewResult run(const QString& path, const Request& request)
{
    VraxPreviewResult result;
    auto parsed = VraxTemplateParser().parse(path);
    if (!parsed) {
        result.parseError = parsed.error().message();
        return result;
    }
    result.templatePixels = truncatedPixels(parsed->size);
    result.layerCount = static_cast<qsizetype>(parsed->layers.size());
    auto image = request.maxPixelSide ? VraxTemplateRenderer::renderThumbnail(*parsed, *request.maxPixelSide)
                                      : VraxTemplateRenderer::render(*parsed);
    if (!image) {
        result.renderError = image.error();
        return result;
    }
    result.image = std::move(*image);
    if (const auto side = request.displayPixels) {
        const QImage& full = *result.image;
        // A 3000 x 2000 picture with 600 asked for becomes 600 x 400; a smaller one is never
        // enlarged.
        result.display = std::max(full.width(), full.height()) > *side
            ? full.scaled(*side, *side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : full;
    }
    return result;
}

bool Pending::withdraw() const
{
    if (!m_stage)
        return false;
    // The exchange fails once a worker has taken the job, and also after an earlier withdrawal, so
    // a second call returns false.
    std::uint8_t expected = queued;
    return m_stage->compare_exchange_strong(expected, withdrawn);
}

void Pending::whenDone(QObject* context, std::function<void(const std::optional<VraxPreviewResult>&)> done) const
{
    // The watcher is the context's child: when the context goes, so does the call.
    auto* watcher = new QFutureWatcher<std::optional<VraxPreviewResult>>(context);
    // Connected before setFuture, so that a future that has already finished is still reported.
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, done = std::move(done)] {
        done(watcher->future().result());
        watcher->deleteLater();
    });
    watcher->setFuture(m_future);
}

Pending start(const QString& path, const Request& request)
{
    Pending pending;
    pending.m_stage = std::make_shared<std::atomic<std::uint8_t>>(Pending::queued);
    auto stage = pending.m_stage;
    // The task holds copies of path and request and its own share of the stage, so it does not
    // depend on the caller or the Pending staying alive.
    pending.m_future = QtConcurrent::task([path, request, stage]() -> std::optional<VraxPreviewResult> {
        std::uint8_t expected = Pending::queued;
        if (!stage->compare_exchange_strong(expected, Pending::running))
            return std::nullopt;
        return run(path, request);
    })
                           .onThreadPool(pool())
                           .withPriority(static_cast<int>(request.priority))
                           .spawn();
    return pending;
}

} // namespace VraxPreviewJob
