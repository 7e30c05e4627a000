#pragma once

#include "foundation/CaptureTag.h"
#include "foundation/JpegRecode.h"
#include "foundation/async/CoTask.h"
#include "session/CaptureSessionStore.h"
#include "session/LeftoverFiler.h"
#include "workflow/CustomerTagging.h"
#include "workflow/WaitingPhotos.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantMap>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BackgroundJobs;
class FullSizeDecode;

/// Stores captured photos into the Sessions folder on the file worker, and
/// holds what became of those it could not take: the photos waiting where
/// they are kept (the camera's copy, the private "Kept Photos" folder) with
/// why and their retry (`waiting()`), the photos it could keep nowhere, and
/// the stores still queued per capture session. The "Photos Not Stored"
/// text is made from these when asked, so its count, folders and advice are
/// always those of the photos waiting now. GUI thread only; its worker jobs
/// are values.
class PhotoStorer final : public QObject {
    Q_OBJECT
public:
    /// What becomes of a photo the Sessions folder does not take.
    enum class IfNotStored {
        waits, ///< it waits in the camera's copy (`Request::scratchPath`)
        keptCopy, ///< a copy waits in the private "Kept Photos" folder
        reported, ///< only the caller hears of it (a drop)
    };
    /// A photo on its way into the Sessions folder.
    struct Request {
        QImage image;
        std::optional<QVariantMap> compositeFields;
        std::optional<CaptureTag> tag; ///< the capture session it was taken in
        QString scratchPath; ///< the camera's copy, removed once the photo is stored
        QString heldPath; ///< the compositing screen's private copy, removed once stored
        IfNotStored ifNotStored = IfNotStored::keptCopy;
        /// The photo shown from the camera's copy until it is stored (`image` is then empty:
        /// the worker decodes the file).
        std::optional<QUuid> shownAs;
        /// The camera's photo decoded at full size while its file was written; the worker
        /// takes it instead of decoding the file.
        std::shared_ptr<FullSizeDecode> decode;
    };
    /// Whom a stored photo is filed under.
    using Customer = CustomerTagging::Customer;
    /// A waiting photo a retry stored, read back on the worker.
    struct Retried {
        QString path;
        std::optional<CaptureTag> tag;
        QDateTime named;
        QSize size;
    };
    /// Photos the Sessions folder did not take and no copy of which could be kept.
    struct Unkept {
        int count = 0;
        QString keptFolder;
        QString why; ///< why the copy failed
        NotStoredReason stored; ///< why the Sessions folder did not take them
    };

    struct Options {
        CaptureSessionStore store;
        /// The session's file worker: stores and tries run there in the order asked.
        BackgroundJobs* files = nullptr;
        /// Where a photo that cannot be stored is kept (private); `keptPhotosFolder()` when empty.
        QString keptFolder;
        /// The filer of waiting photos, for a worker (the camera's scratch folder belongs to the GUI thread).
        std::function<LeftoverFiler()> filer;
        /// The code and e-mail decided at the end of deferred sessions, as they stand when a try begins.
        std::function<QHash<QUuid, DecidedEntry>()> decided;
        /// A try stored these waiting photos (each with its own tag).
        std::function<void(const std::vector<Retried>& stored)> retried;
        /// How long photos wait between tries.
        std::chrono::milliseconds period{5000};
    };

    explicit PhotoStorer(Options options, QObject* parent = nullptr);
    ~PhotoStorer() override;

    /// "Kept Photos" in the documents folder, private.
    static QString keptPhotosFolder();
    QString keptFolder() const;

    /// The photos waiting for room (or for a folder that can be written), why, and their retry.
    const WaitingPhotos& waiting() const { return m_waiting; }
    int waitingCount() const { return m_waiting.count(); }
    /// Photos stored nowhere since the operator last closed the alert.
    const std::optional<Unkept>& unkept() const { return m_unkept; }
    /// Stores queued on the file worker for photos of capture session `session` (null: untagged).
    int queuedFor(const QUuid& session) const { return m_queued.value(session); }

    /// The "Photos Not Stored" text as things stand; empty when nothing is left to say.
    QString notStoredText() const;

    /// What a store gives back on the GUI thread: the photo, or none when the folder did not take it.
    using Done = std::function<void(const std::optional<CapturedPhoto>& photo)>;
    /// Encode and sidecar on the file worker after the file work asked before; a photo the
    /// folder does not take waits, or is kept, as `request` says, before `done` hears of it.
    /// Nothing is heard once the storer is gone.
    void store(Request request, Customer customer, Done done);
    /// Photos a filing on the worker could not store wait too (a photo of an ended session).
    void waitToo(const QStringList& files, const NotStoredReason& why);
    /// The photos a session start's filing left waiting, in place of those known.
    void found(const QStringList& files, const NotStoredReason& why);
    /// The operator closed the alert: what it said of photos stored nowhere is read.
    void alertDismissed();

    /// Why the Sessions folder `folder` did not take a photo, asked of the folder
    /// itself: `needed` bytes would not fit, it cannot be written, or else
    /// `detail` (the failure's own words). Any thread (it tries the folder).
    static NotStoredReason whyNotStored(const QString& folder, const QString& detail, qint64 needed = 1);
    /// The same after a filing that left `filed.waiting`; none when nothing waits. Any thread.
    static std::optional<NotStoredReason> whyWaiting(const QString& folder, const LeftoverFiler::Filed& filed);
    /// A copy in `folder` (private) with the tag and the compositing fields beside it; the
    /// path, or why not. Any thread.
    static std::expected<QString, QString> keepCopy(const QString& folder,
        const std::optional<PlatformImage::RecodedJpeg>& photo, const std::optional<CaptureTag>& tag,
        const std::optional<QVariantMap>& compositeFields);
    /// The text for these facts.
    static QString notStoredText(
        const QStringList& waiting, const std::optional<NotStoredReason>& why, const std::optional<Unkept>& unkept);

signals:
    /// Photos were newly not stored: the alert comes up.
    void notStored();
    /// What waits (or the text) changed; nothing is left to say when `notStoredText()` is empty.
    void changed();

private:
    Co::Task<> storeOnWorker(Request request, Customer customer, Done done);
    Co::Task<> retry(QStringList tried);
    void report();

    Options m_options;
    WaitingPhotos m_waiting;
    std::optional<Unkept> m_unkept;
    QHash<QUuid, int> m_queued;
    Co::Scope m_scope;
};
