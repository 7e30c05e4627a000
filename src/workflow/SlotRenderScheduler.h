#pragma once

#include "templates/VraxStampContext.h"
#include "templates/VraxTemplate.h"
#include "templates/VraxTemplateRenderer.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class BackgroundJobs;

/// What one render of the template preview draws.
struct SlotRenderInput {
    VraxTemplate vraxTemplate;
    VraxTemplateRenderer::Sources sources;
    std::optional<VraxStampContext> stampContext;
};

/// Renders the template preview off the GUI thread, latest wins: one render
/// runs at a time; a request made meanwhile waits, and a newer one replaces
/// it, so a superseded render that has not started never starts. A render
/// that finishes after its key was superseded is dropped and never replaces
/// the newer result. GUI thread only; log lines go to "vrax".
class SlotRenderScheduler final : public QObject {
    Q_OBJECT
public:
    /// Turns the input into a picture (none when it cannot); runs on a worker thread.
    using Renderer = std::function<std::optional<QImage>(const SlotRenderInput&)>;

    /// The template renderer itself, with a copy no larger than `displayPixels` for showing.
    static Renderer templateRenderer(int displayPixels = 2048);

    explicit SlotRenderScheduler(Renderer renderer = templateRenderer(), QObject* parent = nullptr);
    ~SlotRenderScheduler() override;

    /// Renders for `key` unless that key is the one asked for last; without
    /// an input (no template) nothing renders and the preview stays plain.
    void request(const QString& key, std::optional<SlotRenderInput> input);
    /// The preview left the screen: the current render's result is dropped,
    /// and the next request renders whatever its key.
    void cancel();

    const QString& key() const { return m_key; }
    /// The picture for the current key, once rendered.
    const std::optional<QImage>& rendered() const { return m_rendered; }
    bool isRendering() const { return m_isRendering; }
    /// Renders started (not those replaced before they began).
    int rendersStarted() const { return m_started; }
    /// Whether a render runs on the worker now.
    bool isBusy() const { return m_running; }

signals:
    /// `rendered` or `isRendering` changed.
    void changed();

private:
    struct Waiting {
        std::uint64_t generation;
        SlotRenderInput input;
    };
    void startNext();
    void finished(std::uint64_t generation, std::optional<QImage> image);

    Renderer m_renderer;
    std::unique_ptr<BackgroundJobs> m_jobs;
    QString m_key;
    bool m_hasKey = false;
    std::uint64_t m_generation = 0;
    std::optional<Waiting> m_waiting;
    bool m_running = false;
    std::optional<QImage> m_rendered;
    bool m_isRendering = false;
    int m_started = 0;
};
