#pragma once

#include "foundation/PendingFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <expected>
#include <optional>

struct CaptureTag;

/// The private folder where tethered downloads wait until the capture
/// workflow claims them. A scratch file is a regular file directly in the
/// folder, not hidden, whose extension, in any letter case, is one a download
/// is saved under (`extensionFor`: photos, raw files and other objects);
/// links, folders and other kinds of entries are never taken, whatever their names.
class ScratchFolder {
public:
    explicit ScratchFolder(QString path);

    const QString& path() const { return m_path; }

    /// The scratch files now on disk, in listing order; empty when the folder
    /// is missing or unreadable.
    QStringList list() const;

    /// The same files, newest first. A file's date is its birth time where
    /// the file system keeps one, else its modification time; a file whose
    /// date cannot be read comes last.
    QStringList listNewestFirst() const;
    static QStringList newestFirst(QStringList files);

    /// Deletes one file and its tag; false when the file could not be deleted.
    static bool remove(const QString& file);

    /// The property list beside a download that says whom it was taken for: "<file>.plist".
    static QString tagPath(const QString& file);
    /// The tag of a download; none for a photo taken outside a capture session (or unreadable).
    static std::optional<CaptureTag> tagOf(const QString& file);
    /// Tags whose download is gone (a save cut short): removed. Gives how many.
    int removeStrayTags() const;

    /// "IMG_" + `time` as yyyyMMdd_HHmmss + "_" + the handle as eight upper-case hex digits.
    static QString tetheredBaseName(const QDateTime& time, std::uint32_t handle);

    /// The extension a downloaded object is saved under, from its first bytes:
    /// "jpg" for JPEG, "cr2" and "cr3" for Canon raw files, "nef" for Nikon's,
    /// "tif" for another TIFF, "bin" otherwise.
    static QString extensionFor(const QByteArray& bytes);
    /// A file name this folder owns by its extension.
    static bool isOwnedName(const QString& fileName);

    /// Saves `bytes` in `folder` as `baseName`.`extension`, or, when that
    /// name is taken, as `baseName`-2.`extension`, -3, ...: a save never
    /// replaces a file. The bytes reach the disk before the file gets its
    /// name, and the name reaches it before the call returns, so no reader
    /// ever sees a partial file and a finished save survives a power cut.
    /// With `tag` (a property list) the tag is on disk under the file's
    /// `tagPath` before the file gets its name: a download never shows
    /// without the customer it was taken for.
    /// Any thread. Gives the path, or what failed.
    static std::expected<QString, QString> saveUnique(const QString& folder, const QString& baseName,
        const QString& extension, const QByteArray& bytes, const QByteArray& tag = {});

    /// `saveUnique` where the file system has no unnamed files: a hidden
    /// temporary name of this process, then a rename that never replaces.
    static std::expected<QString, QString> saveThroughTemporaryName(const QString& folder, const QString& baseName,
        const QString& extension, const QByteArray& bytes, const QByteArray& tag = {});

    /// The naming half of `saveUnique` for bytes already written into `pending` (a
    /// file of `folder` written as its bytes came): its tag first, then the first free name.
    static std::expected<QString, QString> commitUnique(PendingFile& pending, const QString& folder,
        const QString& baseName, const QString& extension, const QByteArray& tag = {});

private:
    QString m_path;
};

/// The scratch files a manager publishes, newest first; GUI thread only. The
/// folder is listed on a worker (`listingStarted`, then `listed`); what the
/// manager adds or removes meanwhile holds over the listing, so a file removed
/// while the folder was read never comes back, and a download saved meanwhile
/// is never dropped. Only the newest listing is taken: one that began before
/// files left the folder behind the manager's back cannot bring them back.
class ScratchList {
public:
    const QStringList& files() const { return m_files; }
    qsizetype size() const { return m_files.size(); }
    bool isEmpty() const { return m_files.isEmpty(); }

    /// A download saved now: listed first, or last.
    void prepend(const QString& file);
    void append(const QString& file);
    /// Leaves the list at once; true when it was listed. A listing under way
    /// does not bring it back, even when it read the folder before the file left.
    bool removeOne(const QString& file);
    /// Every file left the folder: the list is empty, a listing under way is dropped.
    void clear();

    using Listing = std::uint64_t;
    /// A listing of the folder begins; it replaces any still under way.
    Listing listingStarted();
    enum class Taken {
        /// A later listing began meanwhile: this one is dropped.
        superseded,
        unchanged,
        changed,
        /// The first listing taken since the list was made.
        first,
    };
    /// The folder as `listing` read it, newest first, taken with the changes made since it began.
    Taken listed(Listing listing, QStringList files);

private:
    QStringList m_files;
    Listing m_listing = 0;
    bool m_listingUnderWay = false;
    bool m_taken = false;
    // What changed since the listing under way began.
    QStringList m_prepended;
    QStringList m_appended;
    QStringList m_removed;
};
