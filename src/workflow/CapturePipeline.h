#pragma once

#include "foundation/CaptureTag.h"
#include "workflow/HeldShots.h"
#include "workflow/PhotoStorer.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class CompositingController;
struct CompositingOutcome;
class FullSizeDecode;
class QTemporaryDir;

/// A captured photo waiting for the compositing screen. The queue of them is
/// shown one at a time, oldest first; a later photo never replaces one on screen.
struct PendingComposite {
    /// A tethered photo is read from the camera's scratch copy, removed once the
    /// photo (or its composite) is stored.
    struct CameraCopy {
        QString path;
    };
    /// A photo without a file (the built-in camera's) is read from a private copy
    /// the pipeline wrote, removed once stored or let go.
    struct HeldCopy {
        QString path;
    };

    QUuid id; ///< new for every record: each one is a new screen
    QImage photo;
    QString subfolder; ///< the template set's image-cache folder
    /// The photo's file, read by the compositing screen; one or the other, never both.
    std::variant<CameraCopy, HeldCopy> file;
    /// The capture session the photo was taken in.
    std::optional<CaptureTag> tag;

    QString photoPath() const;
    /// The camera's copy; empty for a held one.
    QString scratchPath() const;
    /// The private copy; empty for a camera's one.
    QString heldPath() const;
};

/// The road of a captured image: straight into the session, or to the
/// compositing screen, as the account, the chosen set and the settings say at
/// the shot. The shots held while the camera is up (`HeldShots`), then the
/// composites, one on screen with its screen's controller and the others
/// behind it, oldest first. A screen exists exactly with the composite it
/// shows, and a composite waits only behind one on screen, so none waits with
/// no screen up and no screen outlives its composite. Also the count of photos
/// the session folder did not take. GUI thread.
class CapturePipeline final : public QObject {
    Q_OBJECT
public:
    /// Makes and starts the screen for a composite coming on screen; never null.
    using Opener = std::function<std::unique_ptr<CompositingController>(const PendingComposite&)>;
    /// What a store gives back on the GUI thread: the photo, or none when the folder did not take it.
    using StoreDone = std::function<void(const std::optional<CapturedPhoto>&)>;
    using Shot = HeldShots::Shot;

    /// What the routing reads of the account, its chosen set and the settings, at each shot.
    struct Choice {
        /// The account composites on templates.
        bool useTemplate = false;
        /// The account has sets to choose from (said in the log only).
        bool hasTemplates = false;
        /// The chosen set's image-cache folder; none chosen: stored at once.
        std::optional<QString> subfolder;
        /// `SettingsKeys::continuousShot`: shots are collected for the picker.
        bool continuous = false;
    };
    /// What the pipeline asks of the capture around it; none of these reaches back into it.
    struct Road {
        Opener open = {};
        std::function<Choice()> choice = {};
        /// The tag of a shot taken now.
        std::function<std::optional<CaptureTag>()> shotTag = {};
        /// Into the session folder (the photo joins the session's list when stored).
        std::function<void(PhotoStorer::Request, StoreDone)> store = {};
        /// A camera copy nothing holds any more.
        std::function<void(const QString&)> discard = {};
        /// The burst picker comes up.
        std::function<void()> raisePicker = {};
        /// The burst picker closes as if the operator closed it.
        std::function<void()> closePicker = {};
    };

    /// The composite on screen, its screen, and those waiting behind it.
    struct Showing {
        PendingComposite composite;
        std::unique_ptr<CompositingController> screen;
        std::deque<PendingComposite> behind;
    };

    explicit CapturePipeline(Road road, QObject* parent = nullptr);
    ~CapturePipeline() override;

    const HeldShots& held() const { return m_held; }
    /// The burst waiting for the picker, oldest first.
    QList<QImage> burstImages() const { return m_held.burstImages(); }

    /// The compositing screen's state for the composite on screen, or null.
    CompositingController* compositing() const;
    const std::optional<Showing>& showing() const { return m_showing; }
    /// Composites waiting, the one on screen first.
    std::vector<PendingComposite> pendingComposites() const;
    /// The camera copies the pipeline still holds (held shots and composites).
    QStringList scratchPaths() const;

    /// An image from the built-in camera sheet (or any camera without a file).
    void handleCapturedImage(const QImage& image);
    /// Stores an image in the session with the session's codes, on the file
    /// worker after the file work asked before it; once stored the new photo
    /// goes first in the session's list and `done` is called. An image dropped on
    /// the capture screen: one the folder does not take is only reported to `done`.
    void saveCapturedImage(const QImage& image, StoreDone done = {});
    /// A shot held for the compositing screen, or stored at once. `decode`: the camera
    /// photo's full-size decode begun on its arrival, for the stored copy.
    void route(Shot shot, std::shared_ptr<FullSizeDecode> decode = {});
    /// The camera closed: the held shot goes to the compositing screen, or the picker comes up.
    void presentCompositingIfNeeded();
    /// "Use Photo" in the burst picker with the photo at `index`; the picker closes.
    void selectBurstPhoto(int index);
    /// The burst picker closed: the pick goes to the compositing screen, the others are let go.
    void handleContinuousPickerDismiss();

    /// A shot goes to the compositing screen under `subfolder`, on screen now
    /// when none is, else behind the others. True when its screen opened.
    bool enqueue(HeldShots::Shot shot, const QString& subfolder);
    /// The screen on show finished: its composite, the screen let go (later: it may
    /// be on its caller's stack) and the next one on screen. None when none was up.
    std::optional<PendingComposite> finish();

    /// The photos that could not be stored (the store failed); kept, not lost.
    int unsavedPhotoCount() const { return m_unsaved; }
    void countUnsaved() { ++m_unsaved; }

signals:
    /// The held shots, the burst, the composites or the screen on show.
    void changed();
    /// A compositing screen came on screen or went.
    void screenChanged();

private:
    /// The compositing screen reads a file; a photo of the built-in camera has none yet.
    QString holdPhoto(const QImage& image);
    void show(PendingComposite composite, std::deque<PendingComposite> behind);
    void enqueueComposite(Shot shot, const QString& subfolder);
    void enqueueComposites(std::vector<HeldShots::Release> released);
    /// The screen's result: stored (the composite or the photo itself) or let go.
    void compositingFinished(const CompositingOutcome& outcome);

    Road m_road;
    HeldShots m_held;
    std::optional<Showing> m_showing;
    std::unique_ptr<QTemporaryDir> m_holding;
    int m_unsaved = 0;
};
