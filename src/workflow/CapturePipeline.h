#pragma once

#include "foundation/CaptureTag.h"
#include "workflow/HeldShots.h"

#include <QImage>
#include <QList>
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

/// The road of a captured image to the compositing screen: the shots held
/// while the camera is up (`HeldShots`), then the composites, one on screen
/// with its screen's controller and the others behind it, oldest first. A
/// screen exists exactly with the composite it shows, and a composite waits
/// only behind one on screen, so none waits with no screen up and no screen
/// outlives its composite. Also the count of photos the session folder did not
/// take. GUI thread; the workflow routes and says what changed.
class CapturePipeline {
public:
    /// Makes, connects and starts the screen for a composite coming on screen; never null.
    using Opener = std::function<std::unique_ptr<CompositingController>(const PendingComposite&)>;

    /// The composite on screen, its screen, and those waiting behind it.
    struct Showing {
        PendingComposite composite;
        std::unique_ptr<CompositingController> screen;
        std::deque<PendingComposite> behind;
    };

    explicit CapturePipeline(Opener open);
    ~CapturePipeline();
    CapturePipeline(const CapturePipeline&) = delete;
    CapturePipeline& operator=(const CapturePipeline&) = delete;

    const HeldShots& held() const { return m_held; }
    HeldShots& held() { return m_held; }
    /// The burst waiting for the picker, oldest first.
    QList<QImage> burstImages() const { return m_held.burstImages(); }

    /// The compositing screen's state for the composite on screen, or null.
    CompositingController* compositing() const;
    const std::optional<Showing>& showing() const { return m_showing; }
    /// Composites waiting, the one on screen first.
    std::vector<PendingComposite> pendingComposites() const;
    /// The camera copies the pipeline still holds (held shots and composites).
    QStringList scratchPaths() const;

    /// A shot goes to the compositing screen under `subfolder`, on screen now
    /// when none is, else behind the others. True when its screen opened.
    bool enqueue(HeldShots::Shot shot, const QString& subfolder);
    /// The screen on show finished: its composite, the screen let go (later: it may
    /// be on its caller's stack) and the next one on screen. None when none was up.
    std::optional<PendingComposite> finish();

    /// The photos that could not be stored (the store failed); kept, not lost.
    int unsavedPhotoCount() const { return m_unsaved; }
    void countUnsaved() { ++m_unsaved; }

private:
    /// The compositing screen reads a file; a photo of the built-in camera has none yet.
    QString holdPhoto(const QImage& image);
    void show(PendingComposite composite, std::deque<PendingComposite> behind);

    Opener m_open;
    HeldShots m_held;
    std::optional<Showing> m_showing;
    std::unique_ptr<QTemporaryDir> m_holding;
    int m_unsaved = 0;
};
