#pragma once

#include "foundation/CaptureTag.h"
#include "session/CaptureSessionStore.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

/// The camera's scratch folder as the leftover filer reaches it: plain
/// functions, which hold no state of their own, over the folder's path, so a
/// filer on a worker touches nothing another thread owns. The camera area's
/// `ScratchFolder` has them all; null ones do nothing.
struct ScratchAccess {
    /// The scratch folder; empty without a camera (no downloads to adopt or delete).
    QString folder;
    /// The downloads waiting in `folder` now.
    QStringList (*list)(const QString& folder) = nullptr;
    /// Deletes one download with its tag; false when it stayed.
    bool (*remove)(const QString& file) = nullptr;
    /// The capture session a download (or a kept photo) was taken in; none for one taken outside a session.
    std::optional<CaptureTag> (*tagOf)(const QString& file) = nullptr;
};

/// Files camera downloads and kept photos into the session folder: those
/// taken in a capture session under their own session's customer, those
/// taken outside one when the operator adopts them. A value over the session
/// folder and a `ScratchAccess`: any thread.
class LeftoverFiler {
public:
    LeftoverFiler(CaptureSessionStore store, ScratchAccess scratch);

    /// Saves the given JPEG downloads of the camera's scratch folder (those the
    /// operator was shown) taken outside a capture session (no tag) as new
    /// photos of the session (dated now), in the given order, and deletes the
    /// downloads it saved and those that are no readable image. A download
    /// whose save fails stays where it is; a file not given (one that arrived
    /// later, a raw file), no longer waiting in the folder or taken in a
    /// session is never touched. Each picture lives only while it is saved.
    std::vector<CapturedPhoto> adoptPTPOrphans(const QStringList& files, const QString& basecode,
        const QString& account, const QString& location, const QString& email = {}) const;

    /// What an adoption did: the new photos, and the downloads that are done
    /// with (saved, or no picture) for the camera to delete.
    struct Adoption {
        std::vector<CapturedPhoto> photos;
        QStringList finished;
    };
    /// The adoption's file work, deleting nothing: for a worker, whose caller
    /// then has the camera delete `finished` on its own thread.
    Adoption adoptScratchFiles(const QStringList& files, const QString& basecode, const QString& account,
        const QString& location, const QString& email = {}) const;

    /// What `fileTaggedLeftovers` did.
    struct Filed {
        /// The new session photos.
        QStringList stored;
        /// Downloads whose shot was in the session folder already: their copies went.
        int alreadyStored = 0;
        /// Downloads that could not be stored: kept where they are.
        QStringList waiting;
        /// Why the last of them could not be stored.
        QString failure;
    };
    /// Stores each of `files` (camera downloads or kept photos) that carries a
    /// capture tag into the session folder under its own tag's code, e-mail,
    /// account and location (the JPEG as it is, its tag in the sidecar), then
    /// deletes the download. A shot the session folder holds already is not
    /// stored again: its copy is deleted. Untagged files are left alone.
    /// A deferred session's decided code and e-mail (`decided`, by session) win over its tag's.
    /// Files of the `running` session are no leftovers: their own road stores them (a photo the
    /// compositing screen holds, say), so they are left alone.
    Filed fileTaggedLeftovers(
        const QStringList& files, const QHash<QUuid, DecidedEntry>& decided = {}, const QUuid& running = {}) const;

    /// Deletes the given downloads (the ones the operator was shown) that are
    /// still in the scratch folder; nothing else. Gives those still on disk.
    QStringList deletePTPOrphans(const QStringList& files) const;

private:
    std::optional<CaptureTag> tagOf(const QString& file) const;
    QStringList waiting() const;
    void discard(const QString& file) const;

    CaptureSessionStore m_store;
    ScratchAccess m_scratch;
};
