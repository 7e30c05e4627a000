#pragma once

#include <QString>

#include <chrono>

/// An advisory lock (flock) on a folder's own descriptor, held until this
/// object or the process ends; the kernel lets go when the process dies,
/// whatever its login session, seat, container or runtime folder. No file
/// stands for the lock, so none can be deleted, replaced or made unreadable to
/// undo it: two copies of the program on one documents folder meet here.
class FolderLock {
public:
    enum class Outcome {
        taken,
        /// Another process holds it.
        heldElsewhere,
        /// The folder cannot be made or opened (`problem()` says why).
        unavailable,
    };

    /// The lock of `folder`, which is made when missing.
    explicit FolderLock(QString folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    /// Takes the lock, waiting up to `wait` for a holder that is ending.
    Outcome tryLock(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    bool isHeld() const { return m_held; }
    QString folder() const { return m_folder; }
    /// Why the folder could not be locked; empty otherwise.
    QString problem() const { return m_problem; }

private:
    QString m_folder;
    QString m_problem;
    int m_fd = -1;
    bool m_held = false;
};
