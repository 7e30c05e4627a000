#pragma once

#include "compositing/SubjectAdjustment.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantMap>

#include <expected>
#include <optional>

/// The upload context of the session a job came from.
struct JobUploadInfo {
    QString account;
    QString location;
    QString code; ///< the customer entry (a base code, or the text of an e-mail session)
    QString email; ///< the address of an e-mail session, else empty
    QStringList codes;
    QStringList emails;
    QString event;

    /// The keyed form: seven keys, all written, all required.
    QVariantMap keyed() const;
    static std::expected<JobUploadInfo, QString> fromKeyed(const QVariantMap& map);
};

/// A saved compositing job: enough to redo a composite later. The colour pass
/// is not part of it.
struct CompositeJob {
    QUuid id;
    QString templateSubfolder;
    QString templateTitle;
    SubjectAdjustment adjustment;
    QString sourcePhotoFilename; ///< may be empty
    std::optional<JobUploadInfo> uploadInfo;
    QDateTime createdAt;
    QDateTime modifiedAt;

    /// A new job: a fresh id, now as both dates; the title falls back to the
    /// sub-folder name when empty.
    static CompositeJob make(const QString& templateSubfolder, const QString& templateTitle,
        const SubjectAdjustment& adjustment, const QString& sourcePhotoFilename,
        std::optional<JobUploadInfo> uploadInfo = std::nullopt);

    /// The id as files name it: 36 characters, upper case, no braces.
    QString idText() const;

    /// The property-list form: dates as dates, the id as text, "uploadInfo"
    /// only when there is one.
    QVariantMap keyed() const;
    /// Reads the property-list form; every key but "uploadInfo" is required.
    static std::expected<CompositeJob, QString> fromKeyed(const QVariantMap& map);
    /// Reads the older JSON form: the same keys, dates as seconds since 2001-01-01 UTC.
    static std::expected<CompositeJob, QString> fromJson(const QByteArray& json);
};
