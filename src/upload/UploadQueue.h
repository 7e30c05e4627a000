#pragma once

#include "upload/UploadRequest.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

/// How a photo of the HTTP queue reads: `uploading` while it is on its way,
/// else what became of its last try.
enum class UploadItemState { pending, uploading, completed, failed };

/// One photo of the HTTP queue, with its sidecar's texts.
struct UploadItem {
    /// What became of its last try: `pending` until one ends. Whether it is
    /// on its way is none of the row's: the pipeline's phase names that photo.
    enum class Outcome { pending, completed, failed };

    QUuid id;
    QString fileURL; // the photo in the queue folder
    QString plistURL; // the photo's path and ".plist"
    QString filename;
    UploadRequest::Metadata metadata; // sent as data.xml
    UploadRequest::Metadata compositeMetadata; // shown, never sent
    Outcome outcome = Outcome::pending;
    qint64 bytesUploaded = 0;
    qint64 totalBytes = 0;
    std::optional<QString> errorMessage;
    /// The service took the photo but the post-upload move or deletion
    /// failed: a retry only tidies up, it never sends the photo again.
    bool uploaded = false;
    /// Its sidecar is there but cannot be read: never sent (it would go
    /// without its codes) until it is readable again or given a code.
    bool sidecarUnreadable = false;
    /// Fails again on every try until the operator acts (a name that cannot
    /// be sent, a link, a file that is no whole JPEG): arms no automatic retry.
    bool held = false;
    /// Its name is not UTF-8: `fileURL` shows it but names no file, so it is
    /// never sent, changed or deleted; the operator renames it in the folder.
    bool nameUnreadable = false;

    /// Failed for a reason another try may mend.
    bool isRetryable() const { return outcome == Outcome::failed && !held && !sidecarUnreadable; }
};

/// The photos of one HTTP queue as the operator sees them, in name order:
/// what the scans of the queue folder found, merged in, and the operator's
/// changes to them (a new code, a deletion, another try). Sends nothing.
/// Which photo is on its way it asks of whoever sends (`OnItsWay`), and
/// reads that row uploading. Lives on the GUI thread; only `scan` runs elsewhere.
class UploadQueue {
public:
    /// The photo on its way; `sent` once it was sent and is being moved or
    /// deleted (then it is neither removed nor given a new code).
    struct InFlight {
        QUuid item;
        bool sent = false;
    };
    using OnItsWay = std::function<std::optional<InFlight>()>;
    explicit UploadQueue(OnItsWay onItsWay)
        : m_onItsWay(std::move(onItsWay))
    {
    }

    /// The row of a photo whose sidecar cannot be read.
    static constexpr const char* kSidecarUnreadable = "The sidecar cannot be read";

    /// A scan's result, made on the worker: the new items already sorted, so
    /// the GUI thread only merges them in.
    struct Scanned {
        std::vector<std::pair<QList<uint>, UploadItem>> added; // by name order
        QSet<QString> vanished; // listed before, gone from the folder now
        std::optional<int> doneCount;
        std::optional<QString> folderProblem; // the first of the folders to change that cannot be
    };
    /// Lists `folder` against the photos known; safe on any thread.
    static Scanned scan(const QString& folder, const QStringList& knownPaths, const std::optional<QString>& doneFolder,
        const QStringList& mustChange);
    /// The photos listed, for the next scan.
    QStringList paths() const;
    struct Merged {
        bool added = false; // photos joined
        bool changed = false; // photos joined or left
    };
    /// Takes a scan's result in one step: new photos join (each whose
    /// sidecar cannot be read logged once), pending photos the listing no
    /// longer holds leave, but the one on its way.
    Merged take(Scanned& result);

    const QList<UploadItem>& items() const { return m_items; }
    UploadItemState stateOf(const UploadItem& item) const;
    qint64 size() const { return m_items.size(); }
    qint64 count(UploadItemState state) const;
    /// Some failed photo that an automatic retry may send.
    bool anyRetryable() const;
    UploadItem* find(const QUuid& id);
    const UploadItem* find(const QUuid& id) const;
    UploadItem* findPath(const QString& photoPath);
    /// The first photo, in name order, that waits to go and is not on its way.
    UploadItem* nextPending();
    /// The photo on its way, or null.
    UploadItem* uploading();
    const UploadItem* uploading() const;

    enum class Retry { mayMend, needsTheOperator };
    void fail(UploadItem& item, const QString& message, Retry retry = Retry::mayMend);
    /// Failed photos wait to go again: those another try may mend, or
    /// (`needsTheOperator`, the operator's retry) every one but a name that
    /// names no file. A sent one is only tidied away by `tidy` (which says
    /// what went wrong, or nothing). Completed photos leave.
    void requeueFailed(Retry which, const std::function<QString(const QString& photoPath)>& tidy);
    /// True when any left.
    bool removeCompleted();
    /// The photo leaves if it is still shown as completed; true when it left.
    bool removeCompleted(const QUuid& id);

    /// A sent photo being tidied, or one whose name names no file: neither
    /// removed nor given a new code (said in the log).
    bool refusesChanges(const UploadItem& item) const;
    enum class Removed {
        removed, // its photo and sidecar deleted, its row gone
        refused, // touching nothing
        leftOnDisk, // its row stays, failed, instead of coming back as new
    };
    /// Deletes the photo and its sidecar, then its row.
    Removed deletePhoto(const QUuid& id);

    enum class Coded {
        refused, // touching nothing
        notWritten, // the old code kept
        written,
        queued, // its sidecar could not be read before: it now waits to go
    };
    /// Writes `code` into the photo's sidecar, keeping its other keys; the
    /// row takes it only once it is written.
    Coded writeCode(UploadItem& item, const QString& code);

private:
    static UploadItemState stateOf(const UploadItem& item, const std::optional<InFlight>& onItsWay);
    std::optional<QUuid> itemOnItsWay() const;

    OnItsWay m_onItsWay;
    QList<UploadItem> m_items;
};
