#pragma once

#include "foundation/UnifiedPhotoInfo.h"
#include "foundation/async/CoTask.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <any>
#include <functional>

#include <memory>
#include <optional>
#include <vector>

class BackgroundJobs;

/// One photo of a folder list with the customer fields of its sidecar
/// ("<whole file name>.plist"). Each record made gets a new identity.
struct FolderFileItem {
    QUuid id = QUuid::createUuid();
    QString photoURL; // absolute path of the JPEG
    QString filename;
    QString subfolder; // the sub-folder holding it; empty in a flat listing
    QString basecode;
    QString account;
    QString locationCode;
    QString email;
    bool hasPlist = false; // the sidecar was read as a dictionary
};

/// Lists and deletes the photos of a folder. Reads only what it is asked,
/// keeps nothing; safe on any thread.
namespace FolderFileLoader {

/// The JPEGs ("jpg" in any case; hidden files, links and other entries
/// skipped) of `folder`, or of its sub-folders when not `flat`, sorted by
/// file name in code-point order. None for a folder that cannot be listed.
/// In the sub-folder mode a sub-folder named "<account>_<location>" stands
/// in for a sidecar that names neither.
std::vector<FolderFileItem> loadFiles(const QString& folder, bool readPlists = true, bool flat = true);

/// Deletes the photo and its sidecar, the sidecar whenever it exists (also
/// one that could not be read). Empty on success, else what is left and why.
QString deleteFile(const FolderFileItem& item);

} // namespace FolderFileLoader

/// Loads a folder's list off the GUI thread: a folder of thousands of photos
/// and sidecars takes long to read. Only the newest load is announced.
class FolderListing final : public QObject {
    Q_OBJECT
public:
    /// What the owner makes of a listing off the GUI thread (the rows a list
    /// shows), handed over with it; it may take the items it is given.
    using Prepare = std::function<std::any(std::vector<FolderFileItem>& items)>;

    explicit FolderListing(QObject* parent = nullptr, Prepare prepare = {});
    ~FolderListing() override;

    /// Starts listing `folder` (flat, sidecars read); gives the load's generation.
    qint64 load(const QString& folder);
    bool isLoading() const { return m_loading; }
    /// While `loaded` is delivered: what `Prepare` made of it (empty without one).
    std::any& prepared() { return m_prepared; }

signals:
    /// The items, unless `Prepare` took them. Whatever the load leaves is let go on the worker.
    void loaded(qint64 generation, const std::vector<FolderFileItem>& items);

private:
    struct Listing {
        std::vector<FolderFileItem> items;
        std::any prepared;
    };
    Co::Task<> loadTask(qint64 generation, QString folder);

    Prepare m_prepare;
    std::unique_ptr<BackgroundJobs> m_jobs;
    std::any m_prepared;
    qint64 m_generation = 0;
    bool m_loading = false;
    Co::Scope m_scope;
};

/// The detail sheet's record of a photo in a folder or queue.
namespace FolderPhotoInfo {

/// What the file and its sidecar say; the type always "JPEG", the date the
/// file's creation (none where the file system keeps none).
UnifiedPhotoInfo forFile(const QString& path);

/// The same with the queue's "Status" row and, for a failure, its "Error";
/// the size the bytes being sent when known (`totalBytes` > 0).
UnifiedPhotoInfo forQueued(
    const QString& path, const QString& status, const std::optional<QString>& error, qint64 totalBytes = 0);

} // namespace FolderPhotoInfo
