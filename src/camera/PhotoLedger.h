#pragma once

#include "foundation/CaptureTag.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

/// What tells one object on the camera from another under the same handle:
/// a body may hand a released handle to a later picture.
struct ObjectIdentity {
    std::uint64_t size = 0;
    QString name;
    QString captureDate;

    friend bool operator==(const ObjectIdentity&, const ObjectIdentity&) = default;
};

/// The record of every object a camera announced in one connection, from its
/// announcement until it is on disk and acknowledged, held after failures,
/// or found to be a repeated announcement. The capture manager asks it every
/// question about a handle: whether to queue it, whether to download it,
/// whether it may be acknowledged, whether its file is the new photo, and
/// what to count. The rule it keeps: no photo is lost, and nothing is
/// acknowledged before it is on disk.
///
/// A ledger lives as long as its body's photos need it: when the body goes
/// (a pulled cable) with shots not on disk yet, the capture manager keeps the
/// ledger for that body and takes it up again when the body comes back.
///
/// A plain value: no threads, no clock of its own (times are handed in).
class PhotoLedger {
public:
    using Time = std::chrono::nanoseconds;

    enum class Stage {
        /// Waiting for a download (queued, collected or in a drain's batch).
        queued,
        downloading,
        /// On disk, not yet acknowledged to the camera.
        saved,
        acknowledged,
        /// Failed past the quick retries, or the host has no room: kept and tried again later.
        held,
    };

    /// Objects on the body at connection or announced while the session
    /// settles are not this session's shots.
    enum class Origin { fresh, leftover };

    enum class Failure {
        /// The camera did not hand the object over.
        transfer,
        /// The host could not write it.
        save,
        /// The host has no room for it; not worth a quick retry.
        noSpace,
    };

    struct Entry {
        std::uint32_t handle = 0;
        Stage stage = Stage::queued;
        Origin origin = Origin::fresh;
        /// The object as the camera described it when its download began.
        std::optional<ObjectIdentity> identity;
        /// The object acknowledged earlier under this handle, while a new announcement is checked.
        std::optional<ObjectIdentity> previous;
        /// Failed attempts.
        int attempts = 0;
        /// It was held once: a failed retry holds it again at once.
        bool wasHeld = false;
        std::optional<Failure> failure;
        QString failureText;
        Time failedAt{0};
        /// Where it was saved.
        QString file;
        /// A JPEG the capture workflow can take (RAW and other files are kept only).
        bool isPhoto = false;
        /// The capture session the shot was taken in, decided at its shutter; none outside a session.
        std::optional<CaptureTag> tag;
        /// When the release whose tag it took happened; none for a shot of the body's own button.
        std::optional<Time> releasedAt;
        /// The wall-clock time the camera announced it, for the operator.
        QDateTime seenAt;
        /// Taken up again after the camera was disconnected: the object must still be the one described before.
        bool resumed = false;
        /// Why it was held when the camera went, if it was: what kept it on the camera.
        std::optional<Failure> heldWhenCameraWent = std::nullopt;
    };

    /// A shot the camera no longer holds: whose it was, when it was announced (or released),
    /// and what kept it on the camera before, when it was held there.
    struct Lost {
        std::optional<CaptureTag> tag;
        QDateTime at;
        std::optional<Failure> heldFor = std::nullopt;
    };

    /// Photos held because the host could not save them, by cause.
    struct HostHold {
        /// The scratch folder's disk has no room for them.
        int noRoom = 0;
        /// Their save failed otherwise (a folder not writable).
        int unsaved = 0;
        /// The latest save failure's text among the others.
        QString failure;

        int count() const { return noRoom + unsaved; }
        friend bool operator==(const HostHold&, const HostHold&) = default;
    };

    /// Attempts made one after the other before a handle is held.
    static constexpr int kQuickAttempts = 3;

    // Events.

    /// The capture session that is open now (none between sessions): a shot of
    /// the body's own button is tagged with it when it is announced.
    void setSessionTag(std::optional<CaptureTag> tag) { m_sessionTag = std::move(tag); }
    const std::optional<CaptureTag>& sessionTag() const { return m_sessionTag; }
    /// The shutter was released from the program with `tag` (the session tag when
    /// it was pressed): the next fresh announcement is that shot and takes it,
    /// whatever session is open by then.
    void shutterReleased(std::optional<CaptureTag> tag, Time at, QDateTime wall = {});
    /// The latest release brought no shot (refused, failed): it no longer counts.
    void withdrawRelease();
    /// Shutter tags older than `lifetime` belong to releases that brought no
    /// object: a later shot of the body's own button must not take them. Only the
    /// time the camera was watched counts (see `setWatching`).
    void expireShutterTags(Time now, Time lifetime);
    /// Whether the camera is asked for new objects (the capture session runs). A
    /// release's lifetime stands still while it is not: a shot the body holds
    /// while nobody asks keeps its release's tag however long the pause.
    void setWatching(bool watching, Time at);

    /// While settling, announcements are leftovers.
    void setSettling(bool settling) { m_settling = settling; }
    bool isSettling() const { return m_settling; }

    /// The camera announced `handle`. True when it is to be queued for a
    /// download: it is new, or it was acknowledged before and may now stand
    /// for another object. A handle in hand (queued, downloading, saved) or
    /// held is not queued again.
    bool announce(std::uint32_t handle, QDateTime seen = {});

    /// A download of a queued handle begins: false when it is not queued
    /// (another path is at it, or it is not the camera's announcement).
    bool claim(std::uint32_t handle);

    enum class Identified {
        /// Fetch it.
        newObject,
        /// The acknowledged object announced again: nothing to fetch.
        repeated,
        /// A shot taken up again after a disconnection is no longer under its handle: see `gone`.
        gone,
    };
    /// The claimed object as the camera describes it, or none when the camera
    /// no longer has an object under the handle.
    Identified identify(std::uint32_t handle, const std::optional<ObjectIdentity>& identity);

    /// The object is on disk as `file`; false when it was saved already (another download
    /// of it finished first, so `file` is a second copy). A handle not followed is true.
    bool saved(std::uint32_t handle, const QString& file, bool isPhoto);
    /// On disk and not yet acknowledged.
    bool mayAcknowledge(std::uint32_t handle) const;
    void acknowledged(std::uint32_t handle);

    enum class Next { retrySoon, held };
    /// A failed attempt: queued again at once while quick attempts remain,
    /// else held. A host without room holds it at once.
    Next failed(std::uint32_t handle, Failure failure, const QString& text, Time at);

    /// Held handles whose retry is due: after `pause` for a camera that did not
    /// hand the object over; once `roomFor` says the host has room for the object
    /// (its size as the camera described it, 0 when unknown) for one the host had
    /// no room for; and after `pause` with room for a save that failed otherwise.
    /// They are queued again; in the order they were held.
    QList<std::uint32_t> retryDue(Time now, Time pause, const std::function<bool(std::uint64_t bytes)>& roomFor);
    /// The operator's retry: every held handle is queued again.
    QList<std::uint32_t> retryAll();

    // A disconnection.

    /// Shots of this camera not on disk yet: released and not announced, or announced and
    /// queued, downloading or held. A ledger with some outlives the connection.
    bool hasUnfinishedShots() const;
    /// The announced ones among them, in handle order.
    QList<std::uint32_t> unfinishedHandles() const;
    /// The camera is back: every unfinished shot is queued afresh (a download cut short, a
    /// shot held after failures), to be fetched under its own tag.
    void reconnected();
    /// Releases still waiting for their objects.
    bool hasPendingReleases() const { return !m_shutterTags.empty(); }
    /// The camera no longer holds `handle`: it leaves the ledger; what it was, for the
    /// operator (none for a handle not followed).
    std::optional<Lost> gone(std::uint32_t handle);
    /// Releases whose objects never came: they are let go; what they were.
    std::vector<Lost> takePendingReleases();

    // Questions.

    const Entry* find(std::uint32_t handle) const;
    /// In hand: queued, downloading or saved.
    bool isInHand(std::uint32_t handle) const;
    /// The saved file is the new photo of this session, for the capture workflow.
    bool isNewPhoto(std::uint32_t handle) const;
    /// Photos of this session on disk (leftovers and RAW files are not counted).
    int sessionPhotoCount() const;
    /// Held handles, in the order they were held.
    QList<std::uint32_t> heldHandles() const;
    /// Some object waits because the host could not save it.
    bool hostCannotSave() const { return hostHold().count() > 0; }
    /// The objects that wait because the host could not save them, by cause.
    HostHold hostHold() const;
    /// The text of the latest failure of a handle still held.
    std::optional<QString> lastFailure() const;
    /// Files saved for leftovers.
    QStringList leftoverFiles() const;
    /// Shots of the capture session `session` that are not on disk yet:
    /// released and not announced, queued, downloading or held.
    int pendingShots(const QUuid& session) const;

private:
    Entry* entry(std::uint32_t handle);

    std::map<std::uint32_t, Entry> m_entries;
    /// Acknowledged entries announced again, until the camera's description tells what the announcement is.
    std::map<std::uint32_t, Entry> m_announcedAgain;
    /// Held handles in the order they were held.
    QList<std::uint32_t> m_held;
    QStringList m_leftoverFiles;
    std::optional<CaptureTag> m_sessionTag;
    struct ShutterTag {
        std::optional<CaptureTag> tag;
        Time at{0};
        QDateTime wall;
    };
    /// Releases not announced yet, oldest first.
    std::deque<ShutterTag> m_shutterTags;
    /// Since when the camera is not watched; none while it is.
    std::optional<Time> m_unwatchedSince;
    bool m_settling = false;
    int m_sessionPhotos = 0;
};
