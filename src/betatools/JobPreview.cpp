/*
 * Carries one saved job from disk to the page and back, with all file work done in thread pool
 * jobs that hold their own copies and results applied on the object's thread. A load runs in
 * steps: read the stored subject, cut it out of the photo if there is none, then look up the
 * template images that fit its shape. Loads and template lookups each have a generation counter,
 * and a result with an outdated number is dropped. The saved adjustment, sub-folder and title are
 * the baseline for hasChanges() and revert(); only load() and a save that worked move it.
 */
#include "betatools/JobPreview.h"

#include "compositing/BackgroundRemover.h"
#include "compositing/TemplateCompositor.h"
#include "foundation/PlatformImage.h"
#include "service/ImageResourceCache.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <type_traits>

namespace {

// Runs `work` on the thread pool and hands its result to `done` on the
// context's thread; nothing is delivered once the context is gone.
template <typename Work, typename Done>
void runThenDeliver(QObject* context, Work work, Done done)
{
    using Result = std::invoke_result_t<Work>;
    auto* watcher = new QFutureWatcher<Result>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done = std::move(done)]() mutable {
        // The lambda runs inside the watcher's own signal, so deletion waits for the event loop
        // and the result can still be read below.
        watcher->deleteLater();
        done(watcher->result());
    });
    // Set only after the connection is made, so that work which finishes at once cannot signal
    // before anyone listens.
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

struct TemplateImages {
    std::optional<QImage> background;
    std::optional<QImage> overlay;
};

} // namespace

JobPreview::TemplateKeys JobPreview::keysFor(QSizeF subjectPixels)
{
    if (subjectPixels.height() < subjectPixels.width())
        return {QStringLiteral("bglandscape"), QStringLiteral("overlaylandscape")};
    return {QStringLiteral("bgportrait"), QStringLiteral("overlayportrait")};
}

JobPreview::JobPreview(CompositeJob job, JobStore store, QString modelPath, QObject* parent)
    : QObject(parent)
    , m_job(std::move(job))
    , m_store(std::move(store))
    , m_modelPath(modelPath.isEmpty() ? SegmentationModel::defaultPath() : std::move(modelPath))
    // The compositor's own bound: a placement beyond it could never be rendered.
    , m_placement(SubjectAdjustment::identity, TemplateCompositor::kMaxScale)
{
}

void JobPreview::setLocked(bool locked)
{
    m_isLocked = locked;
    emit changed();
}

void JobPreview::resetPlacement()
{
    if (m_isLocked)
        return;
    m_placement.reset();
    emit changed();
}

QString JobPreview::title() const
{
    return m_currentTitle.isEmpty() ? m_job.templateTitle : m_currentTitle;
}

bool JobPreview::hasChanges() const
{
    const SubjectAdjustment now = adjustment();
    return now.scale != m_savedAdjustment.scale || now.offsetX != m_savedAdjustment.offsetX
        || now.offsetY != m_savedAdjustment.offsetY || m_currentSubfolder != m_savedSubfolder;
}

double JobPreview::bgAspect() const
{
    return m_background ? SubjectEditorModel::aspect(PlatformImage::pixelSize(*m_background)) : 1.0;
}

QSizeF JobPreview::fitSize(QSizeF size) const
{
    return SubjectEditorModel::fitSize(size, bgAspect());
}

QSizeF JobPreview::canvasFor(QSizeF size, QSizeF backgroundPixels)
{
    return SubjectEditorModel::fitSize(availableArea(size), SubjectEditorModel::aspect(backgroundPixels));
}

QSizeF JobPreview::availableArea(QSizeF size)
{
    // An area of 400 x 30 leaves 352 x 0.
    return {std::max(0.0, size.width() - kCanvasMargin), std::max(0.0, size.height() - kCanvasMargin)};
}

void JobPreview::load()
{
    m_placement.setAdjustment(m_job.adjustment);
    m_savedAdjustment = m_job.adjustment;
    m_currentSubfolder = m_savedSubfolder = m_job.templateSubfolder;
    m_currentTitle = m_savedTitle = m_job.templateTitle;
    // Stays set through the subject steps, until fail() or the newest template lookup settles the
    // load.
    m_loadPending = true;
    const quint64 generation = ++m_loadGeneration;
    emit changed();
    runThenDeliver(
        this, [store = m_store, job = m_job] { return store.loadSubject(job); },
        [this, generation](
            const std::optional<QImage>& subject) { takeSubject(generation, subject, &JobPreview::cutOutAgain); });
}

// Second try at the subject, reached when the store has none. A missing photo and a failed removal
// both come back as no image and lead to fail(), so a load tries this once.
void JobPreview::cutOutAgain()
{
    m_loadingStatus = kRemovingText;
    emit changed();
    // The number is read, not raised: this is still the same load, and a newer load() outdates it
    // as well.
    const quint64 generation = m_loadGeneration;
    runThenDeliver(
        this,
        [store = m_store, job = m_job, model = m_modelPath]() -> std::optional<QImage> {
            const auto photo = store.loadPhoto(job);
            if (!photo)
                return std::nullopt;
            auto cut = BackgroundRemover::removeBackground(*photo, model);
            if (!cut)
                return std::nullopt;
            // Stored at once, so the next opening needs no removal; a failed
            // write is logged by the store and costs only that.
            (void)store.save(job, std::nullopt, *cut);
            return *cut;
        },
        [this, generation](
            const std::optional<QImage>& subject) { takeSubject(generation, subject, &JobPreview::fail); });
}

// `otherwise` is what chains the steps: cutOutAgain after the stored subject was looked for, fail
// after the removal.
void JobPreview::takeSubject(quint64 generation, const std::optional<QImage>& subject, void (JobPreview::*otherwise)())
{
    if (generation != m_loadGeneration)
        return;
    if (!subject) {
        (this->*otherwise)();
        return;
    }
    m_subject = subject;
    reloadTemplateImages();
}

void JobPreview::fail()
{
    m_loadPending = false;
    m_loadFailed = true;
    // Without this isBusy() would keep counting the load that has just ended.
    m_isLoading = false;
    emit changed();
}

void JobPreview::reloadTemplateImages()
{
    if (!m_subject)
        return;
    // Only the newest lookup counts; a pending load is finished by whichever that is.
    const quint64 generation = ++m_templateGeneration;
    // Counts running lookups, outdated ones too. Two quick switches make it 2; the first result
    // lowers it to 1 and is dropped, the second lowers it to 0 and is used.
    ++m_templateLookups;
    runThenDeliver(
        this,
        [subfolder = m_currentSubfolder, keys = keysFor(PlatformImage::pixelSize(*m_subject))] {
            return TemplateImages{ImageResourceCache::loadTemplate(subfolder, keys.background),
                ImageResourceCache::loadTemplate(subfolder, keys.overlay)};
        },
        [this, generation](const TemplateImages& images) {
            --m_templateLookups;
            if (generation != m_templateGeneration) {
                // The images are dropped, but the count behind isBusy() has changed and the page
                // must hear of it.
                emit changed();
                return;
            }
            if (m_loadPending) {
                m_loadPending = false;
                // A load cannot end without a background; a later switch can, and then leaves the
                // shown one in place.
                if (!images.background) {
                    fail();
                    return;
                }
                m_isLoading = false;
            }
            if (images.background)
                m_background = images.background;
            m_overlay = images.overlay;
            emit changed();
        });
}

void JobPreview::switchTemplate(const TemplateSet& set)
{
    m_currentSubfolder = set.subfolder();
    m_currentTitle = set.displayTitle;
    emit changed();
    // Does nothing while no subject is there yet. takeSubject() then starts the lookup, and it
    // reads the sub-folder set above.
    reloadTemplateImages();
}

void JobPreview::revert()
{
    m_placement.setAdjustment(m_savedAdjustment);
    // Compared before the sub-folder is put back; afterwards the two would always be equal and the
    // images would not be read again.
    const bool otherSet = m_currentSubfolder != m_savedSubfolder;
    if (otherSet) {
        m_currentSubfolder = m_savedSubfolder;
        m_currentTitle = m_savedTitle;
    }
    emit changed();
    if (otherSet)
        reloadTemplateImages();
}

void JobPreview::saveAsNew()
{
    if (m_saving)
        return;
    // The placement can change while the save runs, so what is being written is fixed here. If the
    // scale is 1.2 now and 1.5 when the save ends, 1.2 becomes the baseline and hasChanges() stays
    // true.
    const Snapshot snapshot{adjustment(), m_currentSubfolder, m_currentTitle};
    CompositeJob copy = CompositeJob::make(
        snapshot.subfolder, snapshot.title, snapshot.adjustment, m_job.sourcePhotoFilename, m_job.uploadInfo);
    m_saving = true;
    m_saveError.clear();
    emit changed();
    runThenDeliver(
        this,
        [store = m_store, from = m_job, copy, subject = m_subject]() -> QString {
            // The photo goes first: when it cannot be copied, the new job is not saved at all.
            if (auto copied = store.copyPhoto(from, copy); !copied)
                return copied.error().message;
            if (auto saved = store.save(copy, std::nullopt, subject); !saved)
                return saved.error().message;
            // An empty text means success to finishSave(). m_job is left alone here, so a later
            // overwriteJob() still writes over the opened job, not over the copy.
            return {};
        },
        [this, snapshot](const QString& error) { finishSave(snapshot, error); });
}

void JobPreview::overwriteJob()
{
    if (m_saving)
        return;
    const Snapshot snapshot{adjustment(), m_currentSubfolder, m_currentTitle};
    CompositeJob updated = m_job;
    updated.adjustment = snapshot.adjustment;
    updated.templateSubfolder = snapshot.subfolder;
    updated.templateTitle = snapshot.title;
    updated.modifiedAt = QDateTime::currentDateTimeUtc();
    m_saving = true;
    m_saveError.clear();
    emit changed();
    runThenDeliver(
        this,
        [store = m_store, updated]() -> QString {
            // Neither image is passed, since only the placement, the set and the change time
            // differ.
            if (auto saved = store.save(updated, std::nullopt, std::nullopt); !saved)
                return saved.error().message;
            return {};
        },
        [this, snapshot, updated](const QString& error) {
            // The page now stands for what is on disk, so opening it again starts from there.
            if (error.isEmpty())
                m_job = updated;
            finishSave(snapshot, error);
        });
}

void JobPreview::finishSave(const Snapshot& saved, const QString& error)
{
    // Cleared on failure too, or the guard at the top of both save methods would block another
    // try. After a failure the baseline is untouched, so revert() still goes back to the earlier
    // state.
    m_saving = false;
    if (error.isEmpty()) {
        m_savedAdjustment = saved.adjustment;
        m_savedSubfolder = saved.subfolder;
        m_savedTitle = saved.title;
        m_saveError.clear();
    } else {
        // Nothing is marked as saved that is not on disk.
        m_saveError = QStringLiteral("Error: ") + error;
    }
    emit changed();
}
