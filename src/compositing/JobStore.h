#pragma once

#include "compositing/CompositeJob.h"

#include <QImage>
#include <QString>

#include <expected>
#include <optional>
#include <vector>

/// A job store operation that did not complete: what failed, naming the file.
struct JobStoreError {
    QString message;
};

/// Saved compositing jobs as files in one private folder ("Jobs" in the
/// documents folder, mode 0700, every file 0600: jobs carry customer codes
/// and addresses). A job U (its upper-case id) has up to four files: U.xml,
/// the record as an XML property list; U.jpg, the photo; U_subject.png, the
/// cut-out subject; and U.json, a record of an older version, only read.
///
/// Every write goes to a temporary file renamed over the target, the images
/// first and the record last, so a listed job always has the images it was
/// saved with. Synchronous; the folder is the only state.
class JobStore {
public:
    /// The store in the documents folder's "Jobs".
    JobStore();
    /// A store in another folder (tests, tools).
    explicit JobStore(QString folder);

    /// The folder, created (0700) when missing; an error when it cannot be.
    std::expected<QString, JobStoreError> jobsFolder() const;

    /// Writes the photo (JPEG, quality 0.92) and the subject (PNG) when given,
    /// then the record, then removes a legacy JSON record. An image not given
    /// keeps the file written before. On success prints "[JobStore] Saved job
    /// U (xml) — template: T"; on failure logs it and returns what failed,
    /// leaving the job's earlier record, if any, as it was.
    std::expected<void, JobStoreError> save(
        const CompositeJob& job, const std::optional<QImage>& photo, const std::optional<QImage>& subject) const;

    /// Gives `to` the photo file of `from` byte for byte (no second JPEG
    /// generation); nothing happens when `from` has no photo. Call it before
    /// saving `to`, so its record never stands without the photo.
    std::expected<void, JobStoreError> copyPhoto(const CompositeJob& from, const CompositeJob& to) const;

    /// The job's photo, or none when it has none (or it is unreadable).
    std::optional<QImage> loadPhoto(const CompositeJob& job) const { return loadImage(job, ".jpg"); }
    /// The job's photo with its longer side `side` pixels, decoded straight
    /// at about that size (for lists); none as for loadPhoto().
    std::optional<QImage> loadPhotoThumbnail(const CompositeJob& job, int side) const;
    /// The job's cut-out subject, or none.
    std::optional<QImage> loadSubject(const CompositeJob& job) const { return loadImage(job, "_subject.png"); }

    /// Every readable job, newest change first, each id once: of several
    /// records with one id the XML one newest in `modifiedAt` wins, and a
    /// legacy JSON record counts only when no XML record has its id.
    std::vector<CompositeJob> loadAll() const;

    /// Removes the job's four files (a missing one is no failure). On success
    /// prints "[JobStore] Deleted job U".
    std::expected<void, JobStoreError> remove(const CompositeJob& job) const;

    /// JPEG quality of a saved photo.
    static constexpr double kPhotoQuality = 0.92;

private:
    std::optional<QImage> loadImage(const CompositeJob& job, const char* suffix) const;
    std::optional<QByteArray> readImageFile(const CompositeJob& job, const char* suffix) const;
    std::expected<QString, JobStoreError> pathFor(const CompositeJob& job, const char* suffix) const;

    QString m_folder;
};
