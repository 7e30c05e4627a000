#pragma once

#include "camera/PhotoLedger.h"
#include "foundation/async/CoTask.h"
#include "ptp/PTPConnectionState.h"
#include "session/CaptureSessionStore.h"
#include "templates/VraxTemplate.h"
#include "workflow/CaptureScreenSettings.h"
#include "workflow/CaptureSelectionModel.h"

#include <QDateTime>
#include <QImage>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BackgroundJobs;
class CaptureWorkflow;
class QMimeData;
class ThumbnailStore;

/// The parsed template of a path, read again only when the file's
/// modification time or size changes, so a screen may ask on every repaint.
class VraxTemplateCache {
public:
    std::optional<VraxTemplate> load(const QString& path);
    /// Files actually parsed so far.
    int parses() const { return m_parses; }

private:
    struct Entry {
        QDateTime modified;
        qint64 size = -1;
        std::optional<VraxTemplate> parsed;
    };
    QMap<QString, Entry> m_entries;
    int m_parses = 0;
};

/// One piece of a camera status line and how it is coloured.
struct StatusPiece {
    enum class Tone { primary, dim, red, orange, blue, green };
    QString text;
    Tone tone = Tone::primary;
    bool bold = true;
    friend bool operator==(const StatusPiece&, const StatusPiece&) = default;
};

/// What the camera status line of the header says about a USB camera.
struct UsbCameraState {
    PTPConnectionState connection = PTPConnectionState::disconnected();
    QString name;
    bool sessionRunning = false;
    bool downloading = false;
    /// A shutter press is under way: "Take Photo" waits until the camera is ready again.
    bool capturing = false;
    /// Why the last press brought no photo ("Capture failed: Device busy"); none after one that fired.
    std::optional<QString> shutterFailure = std::nullopt;
    /// The camera went away by itself (a pulled cable, switched off) and none came since.
    bool wentAway = false;
    /// Photos held on the camera because the computer cannot save them: no shot is taken meanwhile.
    PhotoLedger::HostHold hold = {};
};

/// The capture screen without its widgets: the session's photos and
/// selection as the workflow holds them, the customer's codes and the
/// account's banner, the camera line, the screen's settings, the template
/// slots and their sources, the spotlight, drops of images and image files.
/// Operations on photos go through the workflow; the screen sees only this
/// model, and each of its signals names the facts that changed, so a part
/// of the screen redraws only when its own facts do. GUI thread only.
class CaptureScreenModel final : public QObject {
    Q_OBJECT
public:
    struct Options {
        /// Whether the computer has a video camera (the built-in source).
        std::function<bool()> cameraAvailable;
        /// The USB camera as it stands now; none without a Canon manager.
        std::function<std::optional<UsbCameraState>()> usbCamera;
        /// The sample template when no path is chosen; the shared one when empty.
        std::function<std::optional<VraxTemplate>()> sampleTemplate;
        /// The largest dropped file read, in bytes.
        qint64 maxDropBytes = 200ll * 1024 * 1024;
    };

    /// The longer side of the pictures a template slot shows.
    static constexpr int kPreviewSide = 1600;

    CaptureScreenModel(CaptureWorkflow& workflow, DefaultsStore& defaults, Options options, QObject* parent = nullptr);
    ~CaptureScreenModel() override;

    CaptureScreenSettings& settings() { return m_settings; }
    const CaptureScreenSettings& settings() const { return m_settings; }
    const std::vector<CapturedPhoto>& photos() const;
    /// The session's thumbnails and previews, made off the GUI thread.
    ThumbnailStore& pictures() const;

    // ---- Header -------------------------------------------------------------------
    /// Whose session it is, as the header and the action bar show it.
    struct Customer {
        /// "CODE: ", "EMAIL: " and the like, before the codes.
        QString label;
        /// The session's codes or addresses, as typed or read.
        QString codes;
        /// The session's identifier; empty before a session has one.
        QString sessionMUID;
        /// Sign Out is offered: the customer's entry is taken here at the camera.
        bool offersSignOut = false;
    };
    Customer customer() const;
    /// The code a photo of this session carries when Reassign gave it another customer's (it
    /// stays in the list until the session ends); empty for the session's own photos.
    QString reassignedCode(const CapturedPhoto& photo) const;
    /// The account's banner; a null image when it has none.
    QImage banner() const;
    bool isTakePhotoEnabled() const;
    /// Why "Take Photo" cannot bring a photo in now, said beside it; none while it can.
    std::optional<QString> takePhotoBlocked() const;
    /// The camera's state changed (its manager said so): the camera line and Take Photo are read again.
    void refreshCamera();
    /// Empty for the tethered source (no line).
    QList<StatusPiece> cameraStatus() const;
    static QList<StatusPiece> usbStatus(const UsbCameraState& camera);
    /// "photo" for exactly one, else "photos".
    QString photoCountUnit() const;
    /// The overlay and clear buttons show for the strip layouts with photos.
    bool showsTemplateButtons() const;
    bool isEditingLayout() const { return m_editingLayout; }
    void setEditingLayout(bool on);
    void toggleTemplatePreview();

    // ---- Template slots ----------------------------------------------------------------
    /// The session's template, else the stored one; may name a file that does not parse.
    QString activeTemplatePath() const;
    /// The session's, else the stored one's, else the sample's.
    std::optional<VraxTemplate> activeTemplate();
    std::optional<QString> sessionTemplatePath() const { return m_sessionTemplatePath; }
    /// The sidebar's choice (or the auto-swap's): the session's template.
    void setSessionTemplatePath(const QString& path);
    const QMap<QString, CapturedPhoto>& slotSources() const { return m_slotSources; }
    /// The assignments with "image1" falling back to the spotlight photo.
    QMap<QString, CapturedPhoto> effectiveSources() const;
    /// Changes exactly when the preview's inputs change.
    QString sourcesKey() const;
    bool suppressesImage1() const { return m_suppressImage1; }
    /// A thumbnail's identifier text dropped on a slot; false when it names no listed photo.
    bool assignSlot(const QString& photoID, const QString& slotKey);
    /// The header's clear button.
    void clearSlots();
    int spotlightIndex() const { return m_spotlightIndex; }
    /// A thumbnail tap: in selection mode a toggle, else the spotlight moves and the re-tap rule runs.
    void tapThumbnail(int index);
    VraxTemplateCache& templateCache() { return m_templates; }

    // ---- Selection -------------------------------------------------------------------------
    /// The selection as the selection bar and the photo area show it, and its actions.
    CaptureSelectionModel& selection() { return m_selection; }
    const CaptureSelectionModel& selection() const { return m_selection; }

    // ---- Drops ---------------------------------------------------------------------------
    /// Image data or local files; never text alone.
    static bool acceptsDrop(const QMimeData& data);
    /// Reads and saves what `data` carries, off the GUI thread; false when it carries nothing usable.
    bool drop(const QMimeData& data);
    /// A dropped file's picture: a regular file no larger than `maxBytes`, EXIF upright.
    static std::optional<QImage> readDroppedFile(const QString& path, qint64 maxBytes);
    bool isDragHovering() const { return m_dragHovering; }
    void setDragHovering(bool on);
    /// Drops not yet saved (being read, or stored on the workflow's file worker).
    int dropsUnderWay() const { return m_dropsUnderWay; }

    /// Outside text as the log may carry it: control characters escaped, at most `max` characters.
    static QString forLog(const QString& text, int max = 64);

signals:
    /// Settings, slots, the template or the spotlight changed.
    void changed();
    /// The session's photos (their list, and so their count).
    void photosChanged();
    /// `customer()`.
    void entriesChanged();
    void bannerChanged();
    /// The camera line and whether Take Photo is enabled.
    void cameraChanged();
    void editingLayoutChanged();
    void dragHoveringChanged();
    /// A drop or another operation wants the operator told something.
    void message(const QString& text);
    /// A dropped picture was saved (or could not be).
    void dropFinished(bool saved);

private:
    /// The re-tap rule: "image1" goes back to the spotlight photo, fitted to it.
    void handleThumbnailRetap(int index);
    /// Switches to the template's landscape or portrait sibling to fit the photo.
    void autoSwapTemplate(QSize photo);
    void takePhotos();
    void templateChanged();
    void ingestImage(const QImage& image, const QString& session);
    Co::Task<> readAndSave(QString path, QString session);
    void notify();

    CaptureWorkflow& m_workflow;
    CaptureSelectionModel m_selection;
    CaptureScreenSettings m_settings;
    Options m_options;
    VraxTemplateCache m_templates;
    QMap<QString, CapturedPhoto> m_slotSources;
    bool m_suppressImage1 = false;
    bool m_keepSlotsOnNextTemplate = false;
    std::optional<QString> m_sessionTemplatePath;
    QString m_lastActivePath;
    bool m_lastPreview = false;
    int m_spotlightIndex = 0;
    int m_lastCount = 0;
    bool m_editingLayout = false;
    bool m_dragHovering = false;
    int m_dropsUnderWay = 0;
    std::unique_ptr<BackgroundJobs> m_jobs;
    Co::Scope m_scope;
};
