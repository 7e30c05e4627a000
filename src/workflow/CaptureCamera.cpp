/*
 * Decides what a shot's beginning leads to, and acts through the callbacks and pointers in
 * `m_road`. Account, step and setting are read afresh for each decision, so nothing here can go
 * stale; only the set chosen last is kept. A compositing account with sets goes from takePhoto()
 * to the picker, through selectTemplateSet() and continueTemplatePicker(), and then to the camera.
 */
#include "workflow/CaptureCamera.h"

#include "camera/CanonCameraManager.h"
#include "foundation/AppSettings.h"
#include "foundation/DefaultsStore.h"
#include "foundation/Log.h"
#include "service/ImageResourceCache.h"

#include <utility>

CaptureCamera::CaptureCamera(Road road, QObject* parent)
    : QObject(parent)
    , m_road(std::move(road))
{
}

CameraSource CaptureCamera::cameraSource() const
{
    return CameraSources::fromStored(
        m_road.defaults->get(SettingsKeys::cameraSource, AppSettings::factoryDefaults().cameraSource));
}

void CaptureCamera::setCameraSource(CameraSource source)
{
    m_road.defaults->set(SettingsKeys::cameraSource, toRaw(source));
}

void CaptureCamera::takePhoto()
{
    if (m_road.handingOff())
        return; // the session has ended; its photos are on their way
    if (m_road.account().picksASet()) {
        // The last shot's choice is cleared before the picker shows, so a set has to be chosen
        // again; `m_lastChosen` survives this.
        selectTemplateSet(std::nullopt);
        m_road.raise(CaptureSheet::templatePicker);
        return;
    }
    openCamera();
}

void CaptureCamera::openCamera()
{
    prepareLiveOverlays();
    if (cameraSource() == CameraSource::ptpCamera) {
        // This account gets the live preview instead of an immediate shutter release.
        if (m_road.account().picksASet()) {
            m_road.raise(CaptureSheet::livePreview);
            return;
        }
        // The manager reports a missing camera or a refused shutter itself.
        if (m_road.camera)
            m_road.camera->captureAndDownload();
        return;
    }
    // The lambda holds its own copy of `raise`, not `this`: the permission answer may come later.
    m_road.askPermission([raise = m_road.raise] { raise(CaptureSheet::camera); });
}

QList<TemplateSet> CaptureCamera::templateSets() const
{
    return m_road.account().sets;
}

std::optional<QImage> CaptureCamera::templatePreview(const TemplateSet& set)
{
    std::optional<QImage> image = ImageResourceCache::loadTemplate(set.subfolder(), QStringLiteral("bglandscape"));
    if (!image || image->isNull())
        return std::nullopt;
    // Only shrinks: 1440 x 960 becomes 720 x 480, while a narrower image keeps its size.
    if (image->width() > kTemplatePreviewWidth)
        *image = image->scaledToWidth(kTemplatePreviewWidth, Qt::SmoothTransformation);
    return image;
}

void CaptureCamera::selectTemplateSet(const std::optional<TemplateSet>& set)
{
    if (set)
        m_lastChosen = set;
    // The choice is stored before the overlays are prepared, since prepareLiveOverlays() reads it
    // back through account().
    m_road.choose(set);
    emit templateSetChanged();
    prepareLiveOverlays();
}

void CaptureCamera::continueTemplatePicker()
{
    // The request has to come before the dismissal: CaptureNavigation notes one only while the
    // picker is raised and forgets it when the picker closes.
    m_road.openAfterPicker();
    m_road.dismiss(CaptureSheet::templatePicker);
}

void CaptureCamera::prepareLiveOverlays()
{
    const Account account = m_road.account();
    m_road.showOverlays(account.composites && account.chosen ? account.chosen->subfolder() : QString());
}

bool CaptureCamera::storesArrivals() const
{
    const Account account = m_road.account();
    // Both are needed: a compositing account that has not chosen a set still stores its arrivals
    // directly.
    const bool composited = account.composites && account.chosen;
    return cameraSource() == CameraSource::ptpCamera && m_road.capturing() && !composited;
}

void CaptureCamera::askForArrivalDecodes()
{
    // The compositing screen reads the photo itself: a decode made for it here would be a second one.
    if (m_road.camera)
        m_road.camera->decodeArrivals(storesArrivals(), m_road.arrivalPictureSide);
}

void CaptureCamera::syncPTPSession()
{
    CanonCameraManager* camera = m_road.camera;
    if (!camera)
        return;
    // Refreshed on each sync, before a session may start, so the decode choice matches the current
    // source and step.
    askForArrivalDecodes();
    const bool shouldRun = cameraSource() == CameraSource::ptpCamera && m_road.capturing();
    if (shouldRun) {
        // Covers a camera that connects later; the check below starts one already connected,
        // unless its session runs.
        camera->setAutoStartSessionOnConnect(true);
        if (camera->connectionState() == PTPConnectionState::connected() && !camera->tether().isSessionRunning()) {
            camera->startCaptureSession();
            Log::shared().info(
                "capture", QStringLiteral("entering capture flow with .ptpCamera \u2014 starting PTP session"));
        }
        return;
    }
    // Either part still running is reason enough to stop, even if the other has ended.
    if (camera->tether().isCollectorRunning() || camera->tether().isDownloaderRunning()) {
        camera->stopCaptureSession();
        Log::shared().info(
            "capture", QStringLiteral("leaving capture flow or non-PTP source \u2014 stopping PTP session"));
    }
    // Also reached when nothing was running, so that a camera connected outside the capture flow
    // does not start a session.
    camera->setAutoStartSessionOnConnect(false);
}
