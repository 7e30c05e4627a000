#pragma once

#include "foundation/FileSystem.h"

#include <QByteArrayView>
#include <QString>

#include <expected>

/// A file written piece by piece that nobody sees before it is complete. The
/// bytes go to an unnamed file in the target folder (a hidden temporary name
/// of this process where the file system has no unnamed files); `commit`
/// brings them to the disk and only then gives the file its name. Dropped
/// without a commit, it leaves nothing behind. Memory use is whatever the
/// caller appends at a time.
///
/// One thread at a time.
class PendingFile {
public:
    enum class IfExists {
        /// The name is taken over in one step; readers see the old file or the new one.
        replace,
        /// The commit fails with `std::errc::file_exists` and the bytes stay pending.
        fail,
    };

    enum class Storage {
        /// An unnamed file where the file system has them, else a hidden name.
        unnamedIfPossible,
        /// Always a hidden temporary name of this process.
        hiddenName,
    };

    /// A pending file in `folder`, which must exist.
    static std::expected<PendingFile, FileSystemError> create(
        const QString& folder, Storage storage = Storage::unnamedIfPossible);

    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&& other) noexcept;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();

    std::expected<void, FileSystemError> append(QByteArrayView bytes);
    /// Starts writing what was appended to the disk without waiting for it, so the commit
    /// that follows a file written over a while finds little left to flush.
    void startWriteback();
    /// Bytes appended so far.
    qint64 size() const { return m_size; }

    /// Flushes the bytes and names the file `path`, a name in the folder the
    /// file was created in. After a successful commit the file is no longer pending.
    std::expected<void, FileSystemError> commit(const QString& path, IfExists ifExists);

private:
    PendingFile(QString folder, int fd, QString temporaryPath);
    void discard();

    QString m_folder;
    int m_fd = -1;
    /// The hidden name of the fallback; empty for an unnamed file.
    QString m_temporaryPath;
    qint64 m_size = 0;
};
