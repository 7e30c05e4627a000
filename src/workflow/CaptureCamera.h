#pragma once

#include "foundation/CameraSource.h"
#include "service/TemplateSet.h"
#include "workflow/CaptureNavigation.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class CanonCameraManager;
class DefaultsStore;

/// How a shot begins: the camera source (a setting), "Take Photo" (the template
/// picker first for a compositing account with sets), the camera's opening, the
/// set the shots are composited on, and the Canon session kept running exactly
/// while capturing with the PTP source. It reads the account, its chosen set and
/// the step as plain values when it decides. GUI thread.
class CaptureCamera final : public QObject {
    Q_OBJECT
public:
    /// What a shot's beginning reads of the login, as it stands now.
    struct Account {
        /// The account composites on templates.
        bool composites = false;
        QList<TemplateSet> sets;
        std::optional<TemplateSet> chosen;

        /// The picker comes before the camera.
        bool picksASet() const { return composites && !sets.isEmpty(); }
    };
    /// What the camera asks of the capture around it; none of these reaches back into it.
    struct Road {
        DefaultsStore* defaults = nullptr;
        /// The Canon manager; no PTP camera when null.
        CanonCameraManager* camera = nullptr;
        /// The side of the picture a camera's photo is first shown at, made while it arrives.
        int arrivalPictureSide = 0;
        std::function<Account()> account = {};
        /// The login keeps the chosen set.
        std::function<void(const std::optional<TemplateSet>&)> choose = {};
        /// The session's photos are on their way: no more shots.
        std::function<bool()> handingOff = {};
        /// The capture step is shown.
        std::function<bool()> capturing = {};
        std::function<void(CaptureSheet)> raise = {};
        /// A sheet closes as if the operator closed it.
        std::function<void(CaptureSheet)> dismiss = {};
        /// The camera opens once the template picker has closed.
        std::function<void()> openAfterPicker = {};
        /// `granted` runs once the platform allows the built-in camera; else the workflow says why not.
        std::function<void(std::function<void()> granted)> askPermission = {};
        /// The live previews draw the overlays of this set (empty: the frame alone).
        std::function<void(const QString& subfolder)> showOverlays = {};
    };

    explicit CaptureCamera(Road road, QObject* parent = nullptr);

    CameraSource cameraSource() const;
    /// Stores `SettingsKeys::cameraSource`; the Canon session follows.
    void setCameraSource(CameraSource source);
    /// The capture screen's "Take Photo": the template picker first for a
    /// compositing account with sets, else the camera.
    void takePhoto();
    /// One photo by the camera source: Canon shutter (or live view for a
    /// compositing account), or the built-in camera after the permission check.
    void openCamera();

    QList<TemplateSet> templateSets() const;
    /// The longer side of `templatePreview`.
    static constexpr int kTemplatePreviewWidth = 720;
    /// What the template picker shows for `set`: its landscape background at most
    /// `kTemplatePreviewWidth` wide, none when the cache has none. Reads and decodes a
    /// file: for a worker, never the GUI thread.
    static std::optional<QImage> templatePreview(const TemplateSet& set);
    void selectTemplateSet(const std::optional<TemplateSet>& set);
    /// The set chosen last, kept when "Take Photo" clears the choice: where the picker's keyboard starts.
    const std::optional<TemplateSet>& lastChosenSet() const { return m_lastChosen; }
    /// The picker's "Continue": the camera opens once the picker has closed.
    void continueTemplatePicker();

    /// Keeps the Canon session running exactly while capturing with the PTP source.
    void syncPTPSession();
    /// Whether a camera photo arriving now goes straight to the session folder (no compositing screen).
    bool storesArrivals() const;
    /// Tells the camera whether to decode arriving photos at full size for the stored copy.
    void askForArrivalDecodes();

signals:
    /// The template-set choice.
    void templateSetChanged();

private:
    /// The chosen set's live overlays for a compositing account, else the frame alone.
    void prepareLiveOverlays();

    Road m_road;
    std::optional<TemplateSet> m_lastChosen;
};
