#pragma once

#include "ui/capture/CleanupThumbnails.h"

#include <QDialog>
#include <QStringList>

class QAbstractButton;
class QLabel;
class QListView;
class QPushButton;
class ThumbnailStore;

/// "Inbox Cleanup": photos the camera downloaded outside a capture session
/// (taken with its own shutter button) and no session claimed. Assign them
/// to the current code, delete them all (after a confirmation) or skip. The
/// sheet changes no file: it reports the choice and then closes.
class InboxOrphanSheet final : public QDialog {
    Q_OBJECT
public:
    /// Thumbnails come from `pictures` as they are made.
    InboxOrphanSheet(
        QStringList orphanPaths, QString currentBasecode, ThumbnailStore& pictures, QWidget* parent = nullptr);

    static QString description(int count);
    static QString assignTitle(const QString& basecode);
    static QString deleteMessage(int count);

    /// A thumbnail is read off the GUI thread; a file that does not decode
    /// shows the broken-photo mark instead of waiting for ever.
    using Thumbnail = CleanupThumbnails::Thumbnail;
    Thumbnail thumbnail(int row) const;

signals:
    void assignRequested();
    void deleteRequested();

private:
    ThumbnailStore& m_pictures;
    QStringList m_paths;
    QString m_basecode;
    QLabel* m_description;
    QListView* m_grid;
    CleanupThumbnails* m_thumbnails = nullptr;
    QAbstractButton* m_assign;
    QAbstractButton* m_delete;
    QPushButton* m_skip;
};
