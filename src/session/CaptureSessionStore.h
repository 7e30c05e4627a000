#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QUuid>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

/// One photo of the session folder. Only the code changes after a save or load;
/// every load makes a record with a new id.
struct CapturedPhoto {
    QUuid id;
    QImage image;
    QDateTime date;
    QString fileURL; ///< the JPEG's path
    QString code;
};

/// The session folder: each photo a JPEG named "ma" plus a 15-digit local
/// timestamp, with a property-list sidecar named after the photo's whole file
/// name plus ".plist" that says whom the photo belongs to. Main thread only.
class CaptureSessionStore {
public:
    using Clock = std::function<QDateTime()>;

    /// `folder` is created on demand; `keypw` goes unchanged into every
    /// sidecar and never into the log.
    CaptureSessionStore(QString folder, QString keypw, Clock clock = &QDateTime::currentDateTime);

    /// "Sessions" in the documents folder.
    static QString defaultFolder();

    QString sessionsFolder() const;

    /// Writes the photo (JPEG, quality 0.92) and its sidecar. Nothing when either
    /// cannot be written: a photo is never left without its sidecar. A name
    /// already taken moves on to the next free millisecond.
    std::optional<CapturedPhoto> save(const QImage& image, const QString& basecode, const QString& account,
        const QString& location, const QString& email = {},
        const std::optional<QVariantMap>& compositeFields = std::nullopt) const;

    /// Photos whose sidecar "code" is exactly `basecode`, newest first.
    std::vector<CapturedPhoto> loadPhotos(const QString& basecode) const;
    /// Every other photo, newest first; one without a readable code has the code "".
    std::vector<CapturedPhoto> loadOrphanPhotos(const QString& excludingBasecode) const;

    /// Rewrites the sidecar's "code", keeping its other keys; the file stays put.
    CapturedPhoto rename(const CapturedPhoto& photo, const QString& toBasecode) const;
    /// Removes the JPEG and its sidecar; failures are ignored.
    void remove(const CapturedPhoto& photo) const;

    /// The 15 digits of a photo name for `moment`: yyMMddhhmmss and milliseconds.
    static QString timestamp(const QDateTime& moment);
    /// The moment a photo name stands for, invalid for any other name.
    static QDateTime timeOfName(const QString& fileName);
    static QString sidecarPath(const QString& photoPath);

private:
    enum class Selection { matching, others };
    std::vector<CapturedPhoto> load(const QString& basecode, Selection selection) const;

    QString m_folder;
    QString m_keypw;
    Clock m_clock;
};
