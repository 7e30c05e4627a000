/*
 * Takes render requests on the GUI thread, runs them on one background worker and brings each
 * result back as a queued call. A request puts its input in a single waiting slot under a fresh
 * generation number; the slot is emptied when the worker is free, and the end of one render starts
 * the next. The generation decides whether a finished picture is kept, so a request or a cancel
 * outdates a running render just by counting up. `m_running` (worker occupied) and `m_isRendering`
 * (current key still without its picture) differ: after a cancel the first can stay true while the
 * second is false.
 */
#include "workflow/SlotRenderScheduler.h"

#include "foundation/Log.h"
#include "foundation/async/JobQueue.h"

#include <QMetaObject>

namespace {
constexpr auto kCategory = "vrax";
}

SlotRenderScheduler::Renderer SlotRenderScheduler::templateRenderer(int displayPixels)
{
    // With the limit at 2048, a 6000x4000 picture comes back as 2048x1365; one that fits on both
    // sides is returned at its own size.
    return [displayPixels](const SlotRenderInput& input) -> std::optional<QImage> {
        auto image = VraxTemplateRenderer::render(input.vraxTemplate, input.sources, input.stampContext);
        if (!image || image->isNull())
            return std::nullopt;
        // Scaling a print-size canvas on every paint would stall the GUI thread.
        if (image->width() > displayPixels || image->height() > displayPixels)
            return image->scaled(displayPixels, displayPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return *std::move(image);
    };
}

SlotRenderScheduler::SlotRenderScheduler(Renderer renderer, QObject* parent)
    : QObject(parent)
    , m_renderer(std::move(renderer))
    , m_jobs(std::make_unique<BackgroundJobs>(1))
{
}

SlotRenderScheduler::~SlotRenderScheduler()
{
    // The worker's result is posted to this object; waiting here keeps it from outliving us.
    m_jobs.reset();
}

void SlotRenderScheduler::request(const QString& key, std::optional<SlotRenderInput> input)
{
    // The flag tells "nothing asked for" from an empty key, so after a cancel even an empty key
    // renders.
    if (m_hasKey && key == m_key)
        return;
    m_hasKey = true;
    m_key = key;
    // Counted up even without an input, so that a render still under way is dropped when it ends.
    ++m_generation;
    m_rendered.reset();
    m_waiting.reset();
    if (!input) {
        Log::shared().debug(kCategory, "renderTemplate ABORT: activeTemplate is nil");
        m_isRendering = false;
        emit changed();
        return;
    }
    m_isRendering = true;
    m_waiting = Waiting{m_generation, *std::move(input)};
    if (!m_running)
        startNext();
    emit changed();
}

void SlotRenderScheduler::cancel()
{
    m_hasKey = false;
    m_key.clear();
    ++m_generation;
    m_waiting.reset();
    m_rendered.reset();
    if (m_isRendering) {
        m_isRendering = false;
        emit changed();
    }
}

void SlotRenderScheduler::startNext()
{
    if (!m_waiting)
        return;
    Waiting next = *std::move(m_waiting);
    // Moving out of an optional leaves it engaged; without this reset the emptied input would be
    // started again when the render ends.
    m_waiting.reset();
    m_running = true;
    ++m_started;
    QStringList keys = next.input.sources.keys();
    keys.sort();
    for (QString& k : keys)
        k = QLatin1Char('"') + k + QLatin1Char('"');
    Log::shared().debug(kCategory,
        QStringLiteral("renderTemplate START: canvas=%1x%2 layers=%3 sources=[%4] stampFilename=%5")
            .arg(qint64(next.input.vraxTemplate.size.width()))
            .arg(qint64(next.input.vraxTemplate.size.height()))
            .arg(next.input.vraxTemplate.layers.size())
            .arg(keys.join(QStringLiteral(", ")),
                next.input.stampContext && next.input.stampContext->filename ? *next.input.stampContext->filename
                                                                             : QStringLiteral("(nil)")));
    // The destructor waits for the worker, so `this` outlives the job; a
    // result posted to it and not yet delivered is discarded with it.
    m_jobs->submit([this, renderer = m_renderer, next = std::move(next)] {
        std::optional<QImage> image = renderer(next.input);
        QMetaObject::invokeMethod(
            this, [this, generation = next.generation, image = std::move(image)] { finished(generation, image); },
            Qt::QueuedConnection);
    });
}

void SlotRenderScheduler::finished(std::uint64_t generation, std::optional<QImage> image)
{
    // Cleared for dropped results too, or the requests that follow would wait forever.
    m_running = false;
    if (generation != m_generation) {
        Log::shared().debug(kCategory, "renderTemplate DROPPED: task cancelled mid-render (newer render in flight)");
    } else {
        m_rendered = std::move(image);
        m_isRendering = false;
        Log::shared().debug(kCategory, QStringLiteral("renderTemplate DONE: result=%1").arg(m_rendered ? "ok" : "nil"));
        emit changed();
    }
    startNext();
}
