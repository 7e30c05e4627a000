#pragma once

#include "foundation/CaptureTag.h"
#include "upload/UploadDestination.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QMap>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantMap>

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <vector>

/// One photo of the session folder: its file, not its pixels (a 24 MP photo
/// decoded is 96 MB; a session holds hundreds). Pictures are decoded at the
/// size shown through a bounded store, and in full only where full size is
/// the job. Only the code changes after a save or load; every load makes a
/// record with a new id.
struct CapturedPhoto {
    QUuid id;
    QDateTime date;
    QString fileURL; ///< the JPEG's path
    QString code;
    /// Width and height upright, read from the file's header (the orientation
    /// and the inspector need them without a decode).
    QSize size;
};

class DefaultsStore;
class DestinationRegistry;

/// What the hand-off reaches outside the session folder. The scratch-folder
/// functions are the camera manager's (`ptpScratchOrphanURLs`,
/// `removeScratchFile`); without them there are no camera leftovers.
struct HandOffPeers {
    /// The upload destinations; `DestinationRegistry::shared()` when null.
    const DestinationRegistry* registry = nullptr;
    /// The downloads waiting in the camera's scratch folder.
    std::function<QStringList()> scratchFiles;
    /// Deletes one of those downloads.
    std::function<void(const QString&)> removeScratchFile;
    /// The destinations as they stood when a hand-off on a worker was asked
    /// for (the registry belongs to the GUI thread); the registry's when none.
    std::optional<QList<UploadDestination>> destinations;
    /// The capture session a download was taken in; none for a photo taken outside one.
    std::function<std::optional<CaptureTag>(const QString&)> scratchTag;
};

/// The code and e-mail decided at the end of a deferred session. They win
/// over every photo's own sidecar: "code" always, "email" when not empty.
struct DecidedEntry {
    QString code;
    QString email;
};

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

    /// Whether every photo left the session folder.
    bool complete() const { return partial.isEmpty() && undelivered.isEmpty(); }
};

/// The session folder: each photo a JPEG named "ma" plus a 15-digit local
/// timestamp, with a property-list sidecar named after the photo's whole file
/// name plus ".plist" that says whom the photo belongs to. A value without
/// shared state: the GUI thread hands a copy to a worker for work that grows
/// with a photo or the folder.
class CaptureSessionStore {
public:
    using Clock = std::function<QDateTime()>;

    /// `folder` is created on demand; `keypw` goes unchanged into every
    /// sidecar and never into the log.
    CaptureSessionStore(
        QString folder, QString keypw, Clock clock = &QDateTime::currentDateTime, HandOffPeers peers = {});

    /// The Sessions folder of the documents folder with the upload key of the settings.
    static CaptureSessionStore standard(HandOffPeers peers = {});

    void setHandOffPeers(HandOffPeers peers) { m_peers = std::move(peers); }

    /// "Sessions" in the documents folder.
    static QString defaultFolder();

    /// The upload key every sidecar carries, from `SettingsKeys::keypw`; the built-in value when the key holds
    /// no text of 8 lower-case hexadecimal digits. Never logged.
    static QString configuredKeypw(const DefaultsStore& defaults);
    static QString configuredKeypw();

    QString sessionsFolder() const;

    /// Writes the photo (JPEG, quality 0.92) and its sidecar. Nothing when either
    /// cannot be written: a photo is never seen without its sidecar, even when
    /// the program dies halfway. A name already taken moves on to the next
    /// free millisecond. `tag` (the capture session it was taken in) is kept
    /// in the sidecar as a dictionary, so it never becomes upload text.
    /// Any thread: the store is a value.
    std::optional<CapturedPhoto> save(const QImage& image, const QString& basecode, const QString& account,
        const QString& location, const QString& email = {},
        const std::optional<QVariantMap>& compositeFields = std::nullopt,
        const std::optional<CaptureTag>& tag = std::nullopt) const;
    /// The same for a photo already encoded; the path, or why it failed (also logged).
    std::expected<QString, QString> saveJpeg(const QByteArray& jpeg, const QString& basecode, const QString& account,
        const QString& location, const QString& email = {},
        const std::optional<QVariantMap>& compositeFields = std::nullopt,
        const std::optional<CaptureTag>& tag = std::nullopt) const;

    /// Removes what saves and sidecar rewrites cut short by the program's
    /// death leave behind (sidecars without a photo, unnamed pending files),
    /// when older than `olderThan`. Gives how many were removed.
    int tidy(std::chrono::seconds olderThan = std::chrono::seconds(60)) const;
    /// The capture session a session photo was taken in; none for one saved without it.
    static std::optional<CaptureTag> tagOf(const QString& photoPath);
    /// The shots whose photo is in the session folder: a camera's copy of one of them is already stored.
    QSet<QUuid> storedShots() const;

    /// Photos whose sidecar "code" is exactly `basecode`, newest first. Reads
    /// the listing, the sidecars and each JPEG's header, never its pixels; any
    /// thread (the store is a value: a copy may run on a worker).
    std::vector<CapturedPhoto> loadPhotos(const QString& basecode) const;
    /// Every other photo, newest first; one without a readable code has the code "".
    std::vector<CapturedPhoto> loadOrphanPhotos(const QString& excludingBasecode) const;
    /// Both at once, from one listing: the session's photos and the others.
    struct Split {
        std::vector<CapturedPhoto> photos;
        std::vector<CapturedPhoto> orphans;
    };
    Split loadSplit(const QString& basecode) const;

    /// Rewrites the sidecar's "code", keeping its other keys; the file stays put.
    CapturedPhoto rename(const CapturedPhoto& photo, const QString& toBasecode) const;

    /// Whom a photo belongs to when its sidecar cannot be read.
    struct SidecarFallback {
        QString account;
        QString location;
        QString email;
    };
    /// Gives the photo a new code, keeping the sidecar's other keys; an
    /// unreadable sidecar is rebuilt from `fallback` (and the upload key).
    /// With `email` the address is rewritten too (removed when empty), so a
    /// photo of another session never keeps an earlier customer's address.
    /// None, with the photo unchanged on disk, when the sidecar cannot be written.
    std::optional<CapturedPhoto> reassign(const CapturedPhoto& photo, const QString& toBasecode,
        const SidecarFallback& fallback, const std::optional<QString>& email = std::nullopt) const;

    /// Removes the JPEG, then its sidecar; a JPEG already gone counts as
    /// removed. False when the JPEG is still there: its sidecar stays with it.
    bool remove(const CapturedPhoto& photo) const;

    // Hand-off to publishing. Each photo goes to every enabled upload
    // destination (a copy with its upload metadata in the destination's queue
    // folder); its session files are removed only once every enabled
    // destination has it. Which destinations already have a photo is kept in
    // its sidecar, so a later hand-off sends it only to the missing ones.

    /// "forUpload" in the documents folder, created on demand.
    static QString forUploadFolder();

    /// Publishes each photo unchanged, in the order given. `basecode`,
    /// `account`, `location` and `email` stand in for a photo without a
    /// readable sidecar; `decided` is given at the end of a deferred session.
    HandOffReport moveToForUpload(const std::vector<CapturedPhoto>& photos, const QString& basecode,
        const QString& account, const QString& location, const QString& email = {},
        const std::optional<DecidedEntry>& decided = std::nullopt) const;

    /// The same, each photo drawn under the account's frame overlay first
    /// (published under the photo's own name; uncomposited when there is no
    /// overlay). Composites live in a private temporary folder only while
    /// they are published.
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
    /// folder instead of being sent again. Run before the queues start. Gives
    /// how many photos left.
    int settleInterruptedHandOffs() const;

    /// Saves the given JPEG downloads of the camera's scratch folder (those the
    /// operator was shown) taken outside a capture session (no tag) as new
    /// photos of the session (dated now), in the given order, and deletes the
    /// downloads it saved and those that are no readable image. A download
    /// whose save fails stays where it is; a file not given (one that arrived
    /// later, a raw file) or taken in a session is never touched. Each
    /// picture lives only while it is saved; any thread.
    std::vector<CapturedPhoto> adoptPTPOrphans(const QStringList& files, const QString& basecode,
        const QString& account, const QString& location, const QString& email = {}) const;

    /// What an adoption did: the new photos, and the downloads that are done
    /// with (saved, or no picture) for the camera to delete.
    struct Adoption {
        std::vector<CapturedPhoto> photos;
        QStringList finished;
    };
    /// The adoption's file work, touching no peer: for a worker, whose caller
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
    /// stored again: its copy is deleted. Untagged files are left alone. Any thread.
    /// A deferred session's decided code and e-mail (`decided`, by session) win over its tag's.
    Filed fileTaggedLeftovers(const QStringList& files, const QHash<QUuid, DecidedEntry>& decided = {}) const;

    /// Deletes the given downloads (the ones the operator was shown) that are
    /// still in the scratch folder; nothing else. Gives those still on disk.
    QStringList deletePTPOrphans(const QStringList& files) const;

    /// The upload metadata of a photo: the text entries of its sidecar, or,
    /// without a readable one, the code, account, location id, upload key and
    /// e-mail (when not empty) from the arguments (`SidecarKeys`); `decided` wins over both.
    QMap<QString, QString> buildMetadata(const CapturedPhoto& photo, const QString& basecode, const QString& account,
        const QString& location, const QString& email, const std::optional<DecidedEntry>& decided = std::nullopt) const;

    /// The property list kept beside a photo that waits outside the Sessions folder
    /// (a kept copy): its capture tag and its compositing fields, both stored with it later.
    static QByteArray waitingSidecar(
        const std::optional<CaptureTag>& tag, const std::optional<QVariantMap>& compositeFields);
    /// The compositing fields kept beside such a photo, or none.
    static std::optional<QVariantMap> waitingCompositeFields(const QString& file);

    /// The 15 digits of a photo name for `moment`: yyMMddhhmmss and milliseconds.
    static QString timestamp(const QDateTime& moment);
    /// The moment a photo name stands for, invalid for any other name.
    static QDateTime timeOfName(const QString& fileName);
    static QString sidecarPath(const QString& photoPath);

private:
    enum class Source { unchanged, composited };
    HandOffReport handOff(const std::vector<CapturedPhoto>& photos, Source source, const QString& basecode,
        const QString& account, const QString& location, const QString& email,
        const std::optional<DecidedEntry>& decided) const;
    QList<UploadDestination> destinationList() const;
    std::optional<CaptureTag> scratchTag(const QString& file) const;

    QString m_folder;
    QString m_keypw;
    Clock m_clock;
    HandOffPeers m_peers;
};
