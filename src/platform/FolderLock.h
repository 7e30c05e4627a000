#pragma once

#include <QString>

#include <chrono>

/// An advisory lock (flock) on a file in a folder, held until this object or
/// the process ends; the kernel lets go when the process dies, whatever its
/// login session, seat, container or runtime folder. Two copies of the program
/// on one documents folder meet here even when nothing else of theirs is shared.
class FolderLock {
public:
    enum class Outcome {
        taken,
        /// Another process holds it.
        heldElsewhere,
        /// The lock file cannot be made or opened (`problem()` says why).
        unavailable,
    };

    /// The lock file `name` in `folder`; the folder is made when missing.
    FolderLock(QString folder, QString name);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    /// Takes the lock, waiting up to `wait` for a holder that is ending.
    Outcome tryLock(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    bool isHeld() const { return m_held; }
    QString path() const { return m_path; }
    /// Why the lock file could not be used; empty otherwise.
    QString problem() const { return m_problem; }

private:
    QString m_folder;
    QString m_path;
    QString m_problem;
    int m_fd = -1;
    bool m_held = false;
};
