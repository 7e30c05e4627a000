/*
 * Decodes a template set's overlays on a job queue, shrinks them and shows them if that set is
 * still the chosen one. `choose` answers from `m_cache` or spawns `decode`, which updates the
 * members once its job is done. `m_underWay` keeps a set from being decoded twice at once, and
 * `m_generation` tells decodes begun before a `forget` from later ones.
 */
#include "workflow/LiveOverlayCache.h"

#include "foundation/async/CoAwait.h"
#include "foundation/async/JobQueue.h"
#include "service/ImageResourceCache.h"

#include <algorithm>
#include <optional>

namespace {

QImage sized(const std::optional<QImage>& image, int side)
{
    if (!image || image->isNull())
        return {};
    // Small images are never enlarged. With a side of 500, a 2000 by 1000 image becomes 500 by
    // 250.
    if (image->width() <= side && image->height() <= side)
        return *image;
    return image->scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

qsizetype bytesOf(const LiveOverlays& overlays)
{
    return overlays.landscape.sizeInBytes() + overlays.portrait.sizeInBytes() + overlays.frame.sizeInBytes();
}

/// The set a state is about, if any.
const QString* setOf(const LiveOverlayCache::State& state)
{
    return std::visit(
        [](const auto& in) -> const QString* {
            if constexpr (requires { in.set; })
                return &in.set;
            else
                return nullptr;
        },
        state);
}

} // namespace

LiveOverlayCache::LiveOverlayCache(JobQueue& decoding, int side, QObject* parent)
    : QObject(parent)
    , m_decoding(decoding)
    , m_side(side)
{
}

LiveOverlayCache::~LiveOverlayCache() = default;

const LiveOverlays* LiveOverlayCache::liveOverlays() const
{
    const auto* shown = std::get_if<Shown>(&m_state);
    return shown ? &shown->overlays : nullptr;
}

void LiveOverlayCache::choose(const QString& subfolder)
{
    // Before the first choice there is no set to compare, so an empty subfolder still goes through
    // and loads the frame.
    if (const QString* chosen = setOf(m_state); chosen && *chosen == subfolder)
        return;
    if (const LiveOverlays* cached = m_cache.object(subfolder)) {
        // The state gets its own copy, so a later eviction from the cache does not affect what is
        // shown.
        m_state = Shown{subfolder, *cached};
    } else {
        m_state = Decoding{subfolder};
        // When A, B and A are chosen in quick succession, the second A waits for the decode
        // already running.
        if (!m_underWay.contains(subfolder)) {
            m_underWay.insert(subfolder);
            m_scope.spawn(decode(subfolder, m_generation));
        }
    }
    emit changed();
}

void LiveOverlayCache::forget()
{
    ++m_generation;
    m_cache.clear();
    // Were the marks kept, a set chosen again after this would wait for a decode whose result is
    // dropped.
    m_underWay.clear();
    const bool wasShown = std::holds_alternative<Shown>(m_state);
    m_state = Unchosen{};
    if (wasShown)
        emit changed();
}

// The subfolder is taken by value because the coroutine outlives the caller's reference. `work`
// captures copies too, so it reads no member from the worker.
Co::Task<> LiveOverlayCache::decode(QString subfolder, quint64 generation)
{
    // Template images are print-sized or larger: decoded here, kept only at the preview's size.
    const auto work = [subfolder, side = m_side] {
        LiveOverlays overlays;
        if (!subfolder.isEmpty()) {
            overlays.landscape
                = sized(ImageResourceCache::loadTemplate(subfolder, QStringLiteral("livelandscape")), side);
            overlays.portrait
                = sized(ImageResourceCache::loadTemplate(subfolder, QStringLiteral("liveportrait")), side);
        }
        // Only a missing landscape overlay brings in the frame, even when the set has a portrait
        // one.
        if (overlays.landscape.isNull())
            overlays.frame = sized(ImageResourceCache::load(QStringLiteral("frame")), side);
        return overlays;
    };
    const LiveOverlays overlays = co_await Co::runOn(m_decoding, this, work);
    if (generation != m_generation)
        co_return; // a login since may have replaced the images; its own decode follows
    // Done after the generation check, so an outdated decode cannot remove the mark of a newer one
    // for the same set.
    m_underWay.remove(subfolder);
    // The cost is in bytes, at least 1 so that a set without images still counts. The cache owns
    // the new object and may delete it at once if it exceeds the limit, so the state below is
    // filled from `overlays`.
    m_cache.insert(subfolder, new LiveOverlays(overlays), std::max<qsizetype>(1, bytesOf(overlays)));
    const auto* decoding = std::get_if<Decoding>(&m_state);
    if (!decoding || decoding->set != subfolder)
        co_return; // another set was chosen meanwhile
    m_state = Shown{subfolder, overlays};
    emit changed();
}
