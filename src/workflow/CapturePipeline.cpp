/*
 * Sends each captured image either straight to the session store or through the compositing
 * screen. `route()` reads the choice at the shot: without a template and a chosen set the photo is
 * stored at once, otherwise it goes into `m_held`. What `m_held` releases becomes a
 * `PendingComposite` in `enqueue()`, which opens a screen or queues it behind the one shown in
 * `m_showing`. When a screen reports its outcome, `compositingFinished()` first lets `finish()`
 * bring up the next composite, then stores or discards the finished photo.
 */
#include "workflow/CapturePipeline.h"

#include "compositing/CompositingController.h"
#include "foundation/FullSizeDecode.h"
#include "foundation/Log.h"

#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>

#include <utility>

namespace {

QString flag(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// One generic lambda serves both kinds of copy because each has a `path` member; another
// alternative added to the variant needs one too.
QString PendingComposite::photoPath() const
{
    return std::visit([](const auto& copy) { return copy.path; }, file);
}

// `std::get_if` gives null for the other alternative, so an empty string means "not a camera
// copy", which callers test with `isEmpty()`.
QString PendingComposite::scratchPath() const
{
    const auto* camera = std::get_if<CameraCopy>(&file);
    return camera ? camera->path : QString();
}

QString PendingComposite::heldPath() const
{
    const auto* held = std::get_if<HeldCopy>(&file);
    return held ? held->path : QString();
}

CapturePipeline::CapturePipeline(Road road, QObject* parent)
    : QObject(parent)
    , m_road(std::move(road))
{
}

CapturePipeline::~CapturePipeline()
{
    // A screen's result must not reach a pipeline being destroyed.
    if (m_showing && m_showing->screen)
        m_showing->screen->disconnect(this);
}

CompositingController* CapturePipeline::compositing() const
{
    return m_showing ? m_showing->screen.get() : nullptr;
}

std::vector<PendingComposite> CapturePipeline::pendingComposites() const
{
    // Copies, not references: the caller may keep the list while the queue moves on.
    std::vector<PendingComposite> all;
    if (m_showing) {
        all.push_back(m_showing->composite);
        all.insert(all.end(), m_showing->behind.begin(), m_showing->behind.end());
    }
    return all;
}

QStringList CapturePipeline::scratchPaths() const
{
    QStringList paths = m_held.scratchPaths();
    for (const PendingComposite& composite : pendingComposites()) {
        // Composites with a private copy give an empty path here and are left out; those files
        // belong to `m_holding`.
        if (const QString path = composite.scratchPath(); !path.isEmpty())
            paths.append(path);
    }
    return paths;
}

QString CapturePipeline::holdPhoto(const QImage& image)
{
    // The folder is made with the first photo that needs it and stays for the pipeline's life.
    // `QTemporaryDir` removes it at the end, with the copies still in it.
    if (!m_holding)
        m_holding = std::make_unique<QTemporaryDir>();
    // A fresh name for each photo, since several held copies can lie in the folder at once.
    const QString path = m_holding->filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".jpg");
    QImageWriter writer(path, "jpg");
    writer.setQuality(95);
    // A failed write is logged and the path is returned all the same; the record still carries the
    // image in `photo`, from which "Save Original" stores.
    if (!writer.write(image))
        Log::shared().error(
            "capture", QStringLiteral("could not keep the photo for compositing: ") + writer.errorString());
    return path;
}

bool CapturePipeline::enqueue(HeldShots::Shot shot, const QString& subfolder)
{
    PendingComposite pending;
    pending.id = QUuid::createUuid();
    pending.photo = shot.image;
    pending.subfolder = subfolder;
    pending.tag = std::move(shot.tag);
    // The scratch path alone decides the kind of copy: a shot without a file needs one written
    // before its screen can read it.
    if (shot.scratchPath.isEmpty())
        pending.file = PendingComposite::HeldCopy{holdPhoto(shot.image)};
    else
        pending.file = PendingComposite::CameraCopy{shot.scratchPath};
    // False tells the caller that the screen on show stayed as it was, so it does not signal a
    // screen change.
    if (m_showing) {
        m_showing->behind.push_back(std::move(pending));
        return false;
    }
    show(std::move(pending), {});
    return true;
}

std::optional<PendingComposite> CapturePipeline::finish()
{
    if (!m_showing)
        return std::nullopt;
    // The state is taken out whole before `show()` fills `m_showing` again. With A on screen and
    // B, C behind, this returns A, puts B on screen and leaves C behind it.
    Showing done = std::exchange(m_showing, std::nullopt).value();
    // The screen's controller may still be on the stack of whoever showed it.
    if (done.screen)
        done.screen.release()->deleteLater();
    if (!done.behind.empty()) {
        // B leaves the queue before the queue is handed on; otherwise it would also wait behind
        // itself.
        PendingComposite next = std::move(done.behind.front());
        done.behind.pop_front();
        show(std::move(next), std::move(done.behind));
    }
    return std::move(done.composite);
}

void CapturePipeline::show(PendingComposite composite, std::deque<PendingComposite> behind)
{
    // The screen is made for the composite already in place: whoever it tells finds it on screen.
    m_showing.emplace(Showing{std::move(composite), nullptr, std::move(behind)});
    m_showing->screen = m_road.open(m_showing->composite);
    // Queued, so the outcome is handled from the event loop and not inside the screen's own
    // signal, where `finish()` would let the screen go under its caller.
    connect(m_showing->screen.get(), &CompositingController::finished, this, &CapturePipeline::compositingFinished,
        Qt::QueuedConnection);
}

// ---- Routing -----------------------------------------------------------------------

void CapturePipeline::handleCapturedImage(const QImage& image)
{
    // The empty scratch path marks a photo without a file, which later decides how it is held and
    // what happens when it cannot be stored.
    route(Shot{image, {}, m_road.shotTag()});
}

void CapturePipeline::saveCapturedImage(const QImage& image, StoreDone done)
{
    PhotoStorer::Request storing;
    storing.image = image;
    storing.tag = m_road.shotTag();
    storing.ifNotStored = PhotoStorer::IfNotStored::reported;
    m_road.store(std::move(storing), std::move(done));
}

void CapturePipeline::route(Shot shot, std::shared_ptr<FullSizeDecode> decode)
{
    // Read once, so a setting changed meanwhile cannot split one shot between two roads.
    const Choice choice = m_road.choice();
    const bool useTemplate = choice.useTemplate;
    const std::optional<QString>& subfolder = choice.subfolder;
    const bool continuous = choice.continuous;
    Log::shared().debug("capture",
        QStringLiteral("handleCapturedImage: useTemplate=") + flag(useTemplate) + QStringLiteral(", subfolder=")
            + subfolder.value_or(QStringLiteral("nil")) + QStringLiteral(", continuous=") + flag(continuous)
            + QStringLiteral(", hasTemplates=") + flag(choice.hasTemplates));
    // Both are needed: a template account with no set chosen stores directly. The `decode` is
    // passed on only by the direct road below.
    if (useTemplate && subfolder) {
        if (!continuous) {
            // A photo still waiting for its screen goes into the queue, never overwritten.
            enqueueComposites(m_held.stash(std::move(shot), *subfolder));
            Log::shared().info("capture",
                (std::holds_alternative<HeldShots::Stashed>(m_held.state())
                        ? QStringLiteral("Stashed photo for compositing (subfolder=")
                        : QStringLiteral("Photo sent to compositing while a burst waits for its pick (subfolder="))
                    + *subfolder + QLatin1Char(')'));
        } else {
            // A single photo still held goes into the queue first, under its own subfolder.
            enqueueComposites(m_held.collect(std::move(shot), *subfolder));
            Log::shared().info("capture",
                QStringLiteral("Collected photo ") + QString::number(m_held.burstImages().size())
                    + QStringLiteral(" for picker (continuous mode)"));
        }
        emit changed();
        return;
    }
    Log::shared().debug("capture",
        QStringLiteral("handleCapturedImage \u2192 no template path, saving directly (useTemplate=") + flag(useTemplate)
            + QStringLiteral(", subfolderNil=") + flag(!subfolder) + QLatin1Char(')'));
    PhotoStorer::Request storing;
    storing.image = std::move(shot.image);
    storing.tag = std::move(shot.tag);
    storing.scratchPath = shot.scratchPath;
    storing.decode = std::move(decode);
    // A camera shot still has its scratch file and can wait on it; a photo without a file has to
    // be kept as a copy.
    storing.ifNotStored
        = shot.scratchPath.isEmpty() ? PhotoStorer::IfNotStored::keptCopy : PhotoStorer::IfNotStored::waits;
    m_road.store(std::move(storing), {});
}

void CapturePipeline::presentCompositingIfNeeded()
{
    // Counted before `present()`, which may empty the hold; the log lines below need the earlier
    // number.
    const qsizetype burst = m_held.burstImages().size();
    Log::shared().debug("capture",
        QStringLiteral("presentCompositingIfNeeded: photo=")
            + flag(std::holds_alternative<HeldShots::Stashed>(m_held.state())) + QStringLiteral(", continuousPhotos=")
            + QString::number(burst));
    HeldShots::Presented presented = m_held.present();
    if (presented.picker) {
        Log::shared().info("capture",
            QStringLiteral("presentCompositingIfNeeded \u2192 ") + QString::number(burst)
                + QStringLiteral(" continuous photos, opening picker"));
        m_road.raisePicker();
        emit changed();
        return;
    }
    if (!presented.release) {
        Log::shared().debug("capture",
            QStringLiteral(
                "presentCompositingIfNeeded \u2192 nothing to do (no stashed photo and no continuous photos)"));
        return;
    }
    Log::shared().info("capture",
        (burst == 1 ? QStringLiteral("presentCompositingIfNeeded \u2192 single continuous photo, opening compositing")
                    : QStringLiteral("presentCompositingIfNeeded \u2192 stashed photo, opening compositing"))
            + QStringLiteral(" (subfolder=") + presented.release->subfolder + QLatin1Char(')'));
    // Only the shot is moved from; the subfolder is a separate member and still whole when it is
    // read.
    enqueueComposite(std::move(presented.release->shot), presented.release->subfolder);
    emit changed();
}

void CapturePipeline::selectBurstPhoto(int index)
{
    // A refused index leaves the picker up. A good one is only noted here; the photo moves on in
    // `handleContinuousPickerDismiss()`.
    if (!m_held.pick(index))
        return;
    m_road.closePicker();
}

void CapturePipeline::handleContinuousPickerDismiss()
{
    HeldShots::Picked picked = m_held.closePicker();
    // The operator chose: the other photos of the burst are let go, their camera copies with them.
    for (const Shot& shot : picked.dropped)
        m_road.discard(shot.scratchPath);
    // Closed without a choice, the picker sends nothing to the compositing screen.
    if (picked.pick)
        enqueueComposite(std::move(picked.pick->shot), picked.pick->subfolder);
    emit changed();
}

void CapturePipeline::enqueueComposites(std::vector<HeldShots::Release> released)
{
    for (HeldShots::Release& release : released)
        enqueueComposite(std::move(release.shot), release.subfolder);
}

void CapturePipeline::enqueueComposite(Shot shot, const QString& subfolder)
{
    // `screenChanged()` goes out only when this shot opened a screen; behind another one, only the
    // list has changed.
    if (enqueue(std::move(shot), subfolder))
        emit screenChanged();
    emit changed();
}

void CapturePipeline::compositingFinished(const CompositingOutcome& outcome)
{
    // The next composite comes on screen at once: none waits with no screen up.
    std::optional<PendingComposite> finished = finish();
    // With nothing on screen the outcome belongs to no photo and is ignored.
    if (!finished)
        return;
    const PendingComposite& done = *finished;
    if (outcome.composite || outcome.keepOriginal) {
        // The composite with its fields, or the photo itself when the operator asked for it ("Save Original").
        PhotoStorer::Request storing;
        // When both are set, the composite wins over the original.
        storing.image = outcome.composite ? outcome.composite->image : done.photo;
        storing.compositeFields = outcome.plistFields();
        storing.tag = done.tag;
        // One of these two paths is empty, as the photo has either a camera copy or a private one.
        storing.scratchPath = done.scratchPath();
        storing.heldPath = done.heldPath();
        // A composite not stored is kept; the camera's copy of the photo stays too, so nothing of it is lost.
        storing.ifNotStored = outcome.composite || storing.scratchPath.isEmpty() ? PhotoStorer::IfNotStored::keptCopy
                                                                                 : PhotoStorer::IfNotStored::waits;
        m_road.store(std::move(storing), {});
    } else {
        // "Don't Save", or the screen closed another way: the operator chose not to keep this
        // photo, so nothing of it is stored, kept or sent.
        Log::shared().info("capture",
            QStringLiteral("compositing closed without a composite \u2014 photo not stored")
                + (outcome.failure.isEmpty() ? QString() : QStringLiteral(" (") + outcome.failure + QLatin1Char(')')));
        m_road.discard(done.scratchPath());
        // `discard` is for camera copies, so the private copy is deleted here.
        if (const QString held = done.heldPath(); !held.isEmpty())
            QFile::remove(held);
    }
    // One signal covers both the screen that went and the next one, which `finish()` has already
    // put up.
    emit screenChanged();
    emit changed();
}
