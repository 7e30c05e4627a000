#pragma once

#include "foundation/CaptureTag.h"
#include "foundation/JpegRecode.h"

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

/// The code and e-mail decided at the end of a deferred session. They win
/// over every photo's own sidecar: "code" always, "email" when not empty.
struct DecidedEntry {
    QString code;
    QString email;
};

/// The session folder: each photo a JPEG named "ma" plus a 15-digit local
/// timestamp, with a property-list sidecar named after the photo's whole file
/// name plus ".plist" that says whom the photo belongs to. A value of three
/// plain fields and no peer: any thread, and the GUI thread hands a copy to a
/// worker for work that grows with a photo or the folder. Publishing its photos
/// is `SessionHandOff`'s, the camera's leftovers are `LeftoverFiler`'s.
class CaptureSessionStore {
public:
    using Clock = std::function<QDateTime()>;

    /// `folder` is created on demand; `keypw` goes unchanged into every
    /// sidecar and never into the log.
    CaptureSessionStore(QString folder, QString keypw, Clock clock = &QDateTime::currentDateTime);

    /// The Sessions folder of the documents folder with the upload key of the settings.
    static CaptureSessionStore standard();

    /// "Sessions" in the documents folder.
    static QString defaultFolder();

    /// The upload key every sidecar carries, from `SettingsKeys::keypw`; the built-in value when the key holds
    /// no text of 8 lower-case hexadecimal digits. Never logged.
    static QString configuredKeypw(const DefaultsStore& defaults);
    static QString configuredKeypw();

    QString sessionsFolder() const;
    /// The upload key of the sidecars, for the upload texts of a photo without one; never logged.
    const QString& keypw() const { return m_keypw; }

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
    /// The same for a photo encoded already (`encoded`, `PlatformImage::recodedJpeg`); none is a
    /// photo that could not be encoded, logged as such.
    std::optional<CapturedPhoto> save(const std::optional<PlatformImage::RecodedJpeg>& photo, const QString& basecode,
        const QString& account, const QString& location, const QString& email = {},
        const std::optional<QVariantMap>& compositeFields = std::nullopt,
        const std::optional<CaptureTag>& tag = std::nullopt) const;
    /// A picture encoded as photos are stored; none for a null one.
    static std::optional<PlatformImage::RecodedJpeg> encoded(const QImage& image);
    /// The same for a photo already encoded; the path, or why it failed (also logged).
    std::expected<QString, QString> saveJpeg(const QByteArray& jpeg, const QString& basecode, const QString& account,
        const QString& location, const QString& email = {},
        const std::optional<QVariantMap>& compositeFields = std::nullopt,
        const std::optional<CaptureTag>& tag = std::nullopt) const;

    /// Removes what saves and sidecar rewrites cut short by the program's
    /// death leave behind (sidecars without a photo, unnamed pending files),
    /// when older than `olderThan`, and photos of no bytes with their
    /// sidecars (logged with their code), whatever their age, but those of
    /// `sessionCode`: that session's end says them. Gives how many were removed.
    int tidy(std::chrono::seconds olderThan = std::chrono::seconds(60),
        const std::optional<QString>& sessionCode = std::nullopt) const;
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
        /// Files named as photos with `basecode` in their sidecar that hold no
        /// picture (empty, cut short): never listed, never handed off.
        QStringList unwhole;
        /// The capture session each orphan was taken in, by file, for those that have one.
        QHash<QString, CaptureTag> orphanTags;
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
    QString m_folder;
    QString m_keypw;
    Clock m_clock;
};
