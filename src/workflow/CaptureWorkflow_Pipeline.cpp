// The cameras and the road of each captured image: stash, burst, compositing queue, session store.
#include "workflow/CaptureWorkflow.h"

#include "camera/CanonCameraManager.h"
#include "foundation/AppSettings.h"
#include "foundation/DefaultsStore.h"
#include "foundation/FullSizeDecode.h"
#include "foundation/JpegRecode.h"
#include "foundation/Log.h"
#include "foundation/PlatformImage.h"
#include "foundation/ThumbnailStore.h"
#include "foundation/async/CoAwait.h"
#include "service/ImageResourceCache.h"
#include "service/LoginController.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

QString flag(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// ---- Camera arrivals ------------------------------------------------------------

void CaptureWorkflow::savedPhotosChanged()
{
    CanonCameraManager* camera = m_deps.camera;
    const int count = camera->savedPhotoCount();
    const bool arrived = count > m_lastSavedPhotoCount;
    m_lastSavedPhotoCount = count;
    if (!arrived)
        return; // a listing refreshed or a file removed
    // The manager counts only photos whose file is complete: the photo is taken from its file,
    // its customer from the tag the download came with (no file is read here).
    const auto& arrival = camera->lastArrival();
    const QString scratch = arrival ? arrival->file : QString();
    const std::optional<CaptureTag> tag = arrival ? arrival->tag : std::nullopt;
    // Asked for while the photo came; one not stored right away is let go on the file worker.
    std::shared_ptr<FullSizeDecode> decode = camera->takeArrivalDecode(scratch);
    const auto unused = qScopeGuard([&] {
        if (decode)
            m_files->submit([decode = std::exchange(decode, {})]() mutable { decode.reset(); });
    });
    m_camera.askForArrivalDecodes();
    // A photo of a session that has ended goes to that session's customer, never to this one.
    if (fileUnderItsOwnCustomer(scratch, tag))
        return;
    const CameraSource source = cameraSource();
    if (source != CameraSource::ptpCamera || flowState() != CaptureFlowState::capturing || scratch.isEmpty()) {
        // The file stays in the scratch folder and is offered at the next session start.
        Log::shared().debug("capture",
            QStringLiteral("PTP onChange: skipped \u2014 cameraSource=") + toRaw(source)
                + QStringLiteral(", flowState=") + toText(flowState()) + QStringLiteral(", hasImage=")
                + flag(!scratch.isEmpty()));
        return;
    }
    const auto& account = accountData();
    const auto& set = selectedTemplateSet();
    Log::shared().info("capture",
        QStringLiteral("PTP photo arrived \u2014 savedPhotoCount=") + QString::number(count)
            + QStringLiteral(", scratch=") + (scratch.isEmpty() ? QStringLiteral("nil") : QFileInfo(scratch).fileName())
            + QStringLiteral(", useTemplate=") + flag(account && account->useTemplateCompositing())
            + QStringLiteral(", selectedTemplateSet=") + (set ? set->subfolder() : QStringLiteral("nil")));
    m_pipeline.route(Captured{QImage(), scratch, tag}, m_camera.storesArrivals() ? std::exchange(decode, {}) : nullptr);
    if (m_navigation.isSheetRaised(CaptureSheet::livePreview)) {
        Log::shared().debug("capture",
            QStringLiteral("PTP path \u2192 dismissing Canon Live Preview; compositing deferred to onDismiss"));
        sheetDismissed(CaptureSheet::livePreview);
    } else {
        Log::shared().debug("capture", QStringLiteral("PTP path \u2192 calling presentCompositingIfNeeded explicitly"));
        m_pipeline.presentCompositingIfNeeded();
    }
}

// ---- Routing -----------------------------------------------------------------------

bool CaptureWorkflow::continuousShot() const
{
    return defaults().get(SettingsKeys::continuousShot, AppSettings::factoryDefaults().continuousShot);
}

CapturePipeline::Choice CaptureWorkflow::routeChoice() const
{
    const auto& account = accountData();
    const auto& set = selectedTemplateSet();
    CapturePipeline::Choice choice;
    choice.useTemplate = account && account->useTemplateCompositing();
    choice.hasTemplates = account && account->hasTemplates();
    choice.subfolder = set ? std::optional(set->subfolder()) : std::nullopt;
    choice.continuous = continuousShot();
    return choice;
}

QString CaptureWorkflow::compositingTitle(const QString& subfolder) const
{
    const auto& set = selectedTemplateSet();
    if (set && !set->displayTitle.isEmpty())
        return set->displayTitle;
    return subfolder;
}

std::unique_ptr<CompositingController> CaptureWorkflow::openCompositing(const PendingComposite& composite)
{
    auto screen = std::make_unique<CompositingController>(m_deps.compositing);
    CompositingTemplate compositingTemplate;
    compositingTemplate.subfolder = composite.subfolder;
    compositingTemplate.title = compositingTitle(composite.subfolder);
    compositingTemplate.image = [subfolder = composite.subfolder](
                                    const QString& key) { return ImageResourceCache::loadTemplate(subfolder, key); };
    screen->start(composite.photoPath(), std::move(compositingTemplate), currentUploadInfo());
    return screen;
}

// ---- The session store ----------------------------------------------------------------------

void CaptureWorkflow::store(Storing storing, StoreDone done)
{
    if (!storing.tag)
        storing.tag = m_tagging.shotTag();
    const Customer customer = customerOf(storing.tag);
    // On screen as soon as its bytes are in: the camera's file is shown until the stored one takes its place.
    const bool ours = !storing.tag || m_tagging.ofOpenSession(storing.tag->session);
    if (storing.image.isNull() && !storing.scratchPath.isEmpty() && ours)
        storing.shownAs = QUuid::createUuid();
    // What the list needs afterwards; the storer takes the rest to the worker.
    Stored stored{storing.shownAs, storing.scratchPath, storing.tag, storing.ifNotStored, m_session.generation()};
    const std::shared_ptr<FullSizeDecode> decoded = storing.decode;
    // Queued first, so End Session counts it from the moment it is on screen.
    m_storer.store(std::move(storing), customer,
        [this, stored, done = std::move(done)](const std::optional<CapturedPhoto>& photo) {
            storeEnded(stored, photo);
            if (done)
                done(photo);
            // End Session may be waiting for this one.
            m_session.tick();
        });
    if (stored.shownAs)
        showArriving(*stored.shownAs, stored.scratchPath, customer.code, decoded);
}

void CaptureWorkflow::showArriving(
    const QUuid& id, const QString& scratchPath, const QString& code, std::shared_ptr<FullSizeDecode> decoded)
{
    CapturedPhoto photo;
    photo.id = id;
    photo.date = QDateTime::currentDateTime();
    photo.fileURL = scratchPath;
    photo.code = code;
    // Read with the download, off this thread.
    const auto& arrival = m_deps.camera ? m_deps.camera->lastArrival() : std::nullopt;
    photo.size = arrival && arrival->file == scratchPath ? arrival->size
                                                         : PlatformImage::uprightSize(scratchPath).value_or(QSize());
    m_capturedPhotos.insert(m_capturedPhotos.begin(), photo);
    if (m_inspectedIndex)
        ++*m_inspectedIndex; // the inspector stays on its photo
    m_arriving.insert(photo.id);
    // The grid's and the strip's picture is made now, not when the cell first paints: the one
    // its decode made on the way in, when it came with one.
    if (decoded) {
        m_pictures->request(scratchPath, kThumbnailSide, [decoded, scratchPath]() -> std::optional<QImage> {
            if (std::optional<QImage> picture = decoded->picture())
                return picture;
            return decodePicture(scratchPath, kThumbnailSide);
        });
    } else {
        m_pictures->request(scratchPath);
    }
    emit photosChanged();
}

void CaptureWorkflow::arrived(const QUuid& id, const QString& scratchPath, const std::optional<CapturedPhoto>& stored)
{
    m_arriving.remove(id);
    const auto shown = std::ranges::find(m_capturedPhotos, id, &CapturedPhoto::id);
    if (shown == m_capturedPhotos.end())
        return;
    if (stored) {
        // The same picture from the session folder: what was made of it for the screens goes with it.
        m_pictures->rename(scratchPath, stored->fileURL);
        shown->date = stored->date;
        shown->fileURL = stored->fileURL;
        shown->code = stored->code;
        shown->size = stored->size;
    } else {
        const int index = int(shown - m_capturedPhotos.begin());
        m_capturedPhotos.erase(shown);
        if (m_inspectedIndex && *m_inspectedIndex == index)
            m_inspectedIndex.reset();
        else if (m_inspectedIndex && *m_inspectedIndex > index)
            --*m_inspectedIndex;
    }
    emit photosChanged();
}

void CaptureWorkflow::storeEnded(const Stored& stored, const std::optional<CapturedPhoto>& photo)
{
    const bool shown = stored.shownAs
        && std::ranges::find(m_capturedPhotos, *stored.shownAs, &CapturedPhoto::id) != m_capturedPhotos.end();
    if (stored.shownAs)
        arrived(*stored.shownAs, stored.scratchPath, photo);
    if (photo) {
        discardScratch(stored.scratchPath);
        // Filed under its own session; it joins the list only while that session is open.
        const bool ours
            = stored.tag ? m_tagging.ofOpenSession(stored.tag->session) : stored.generation == m_session.generation();
        if (shown) {
            // Listed already, from the camera's copy.
        } else if (ours) {
            m_capturedPhotos.insert(m_capturedPhotos.begin(), *photo);
            if (m_inspectedIndex)
                ++*m_inspectedIndex; // the inspector stays on its photo
            emit photosChanged();
        } else {
            Log::shared().info("capture",
                QStringLiteral("photo of an ended session stored under its own code: ")
                    + QFileInfo(photo->fileURL).fileName());
        }
    } else if (stored.ifNotStored != IfNotStored::reported) {
        m_pipeline.countUnsaved();
    }
}

void CaptureWorkflow::discardScratch(const QString& path)
{
    if (path.isEmpty() || !m_deps.camera)
        return;
    m_deps.camera->removeScratchFile(path);
    Log::shared().debug("capture", QStringLiteral("removed scratch copy: ") + QFileInfo(path).fileName());
}
