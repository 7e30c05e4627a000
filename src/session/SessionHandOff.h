#pragma once

#include "foundation/FileSystem.h"
#include "session/CaptureSessionStore.h"
#include "upload/UploadDestination.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

/// What a hand-off did, photo by photo (paths of the session JPEGs).
struct HandOffReport {
    /// Every enabled destination has them; gone from the session folder.
    QStringList delivered;
    /// Some enabled destinations have them, but they are kept in the session
    /// folder (others lack them, or the files could not be removed); a later
    /// hand-off sends them only to the destinations that lack them.
    QStringList partial;
    /// No destination took them (none enabled, or every copy failed): kept.
    QStringList undelivered;
    /// Why copies were not made: each folder that could not be written, once,
    /// with the system's reason (a full disk, no permission, ...).
    QList<FileSystemError> problems;

    /// Whether every photo left the session folder.
    bool complete() const { return partial.isEmpty() && undelivered.isEmpty(); }
    /// `other`'s photos added to these, and its problems in folders not named yet.
    void add(const HandOffReport& other);
    void addProblem(const FileSystemError& problem);
};

/// The hand-off of session photos to publishing. Each photo goes to every
/// enabled upload destination (a copy with its upload metadata in the
/// destination's queue folder); its session files are removed only once every
/// enabled destination has it. Which destinations already have a photo is kept
/// in its sidecar, so a later hand-off sends it only to the missing ones.
///
/// A value over the session folder and the destinations as they stood when
/// it was made (the registry belongs to the GUI thread): any thread.
class SessionHandOff {
public:
    SessionHandOff(CaptureSessionStore store, QList<UploadDestination> destinations);

    /// "forUpload" in the documents folder, created on demand.
    static QString forUploadFolder();

    /// Where composites wait while they are published: in the documents
    /// folder's private area (on the queues' disk, closed to others), never in
    /// the shared temp folder. Created (0700) on demand; empty when it cannot be.
    static QString compositesFolder();

    /// Publishes each photo unchanged, in the order given. `basecode`,
    /// `account`, `location` and `email` stand in for a photo without a
    /// readable sidecar; `decided` is given at the end of a deferred session.
    HandOffReport moveToForUpload(const std::vector<CapturedPhoto>& photos, const QString& basecode,
        const QString& account, const QString& location, const QString& email = {},
        const std::optional<DecidedEntry>& decided = std::nullopt) const;

    /// The same, each photo drawn under the account's frame overlay first
    /// (published under the photo's own name; uncomposited when there is no
    /// overlay). Composites live in `compositesFolder()` only while they are
    /// published.
    HandOffReport compositeAndMoveToForUpload(const std::vector<CapturedPhoto>& photos, const QString& basecode,
        const QString& account, const QString& location, const QString& email = {},
        const std::optional<DecidedEntry>& decided = std::nullopt) const;

    /// Hands photos of earlier sessions to publishing as a session end does,
    /// each with its own sidecar's texts; `account` and `location` stand in for
    /// a photo without a readable sidecar (which keeps its own code, "").
    HandOffReport moveOrphansToForUpload(
        const std::vector<CapturedPhoto>& photos, const QString& account = {}, const QString& location = {}) const;

    /// A hand-off the program's death cut short between a photo's copy into a
    /// queue and the record of it: the copies found in the enabled
    /// destinations' queue and done folders (same name, same code) are
    /// recorded, and a photo every enabled destination has leaves the session
    /// folder instead of being sent again; a composite the death left behind is
    /// removed. Run before the queues start and before any hand-off. Gives how
    /// many photos left.
    int settleInterruptedHandOffs() const;

    /// The upload metadata of a photo: the text entries of its sidecar, or,
    /// without a readable one, the code, account, location id, upload key and
    /// e-mail (when not empty) from the arguments (`SidecarKeys`); `decided` wins over both.
    QMap<QString, QString> buildMetadata(const CapturedPhoto& photo, const QString& basecode, const QString& account,
        const QString& location, const QString& email, const std::optional<DecidedEntry>& decided = std::nullopt) const;

private:
    enum class Source { unchanged, composited };
    HandOffReport handOff(const std::vector<CapturedPhoto>& photos, Source source, const QString& basecode,
        const QString& account, const QString& location, const QString& email,
        const std::optional<DecidedEntry>& decided) const;

    CaptureSessionStore m_store;
    QList<UploadDestination> m_destinations;
};
