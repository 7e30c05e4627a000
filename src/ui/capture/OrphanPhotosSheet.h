#pragma once

#include "session/CaptureSessionStore.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <vector>

class CapturedPhotoInspectorSheet;
class QAbstractButton;
class QLabel;
class CleanupThumbnails;
class QListView;
class QPushButton;
class ThumbnailStore;

/// "Session Cleanup": photos earlier sessions left in the session folder
/// under another code. Move them to upload, reassign them to the current
/// code, delete them (after a confirmation) or skip. The sheet changes no
/// file: it reports the choice, at most one per showing, and then closes.
class OrphanPhotosSheet final : public QDialog {
    Q_OBJECT
public:
    /// Thumbnails come from `pictures` as they are made; `sessions` has a line
    /// for each session the photos were taken in, listed under the description.
    OrphanPhotosSheet(std::vector<CapturedPhoto> orphans, QString currentBasecode, QString account, QString location,
        QStringList sessions, ThumbnailStore& pictures, QWidget* parent = nullptr);

    static QString description(int count, const QString& basecode);
    static QString reassignTitle(const QString& basecode);
    static QString deleteMessage(int count);
    /// The lines the sheet lists for `sessions`: enough to tell whose the photos
    /// are, the rest said in a count ("and 150 more sessions").
    static QStringList sessionLines(const QStringList& sessions);

    QLabel* descriptionLabel() const { return m_description; }
    /// The inspector opened by a double click, or null.
    CapturedPhotoInspectorSheet* inspector() const;

signals:
    void moveToUploadRequested();
    void renameRequested();
    void deleteRequested();

private:
    void inspect(int index);

    ThumbnailStore& m_pictures;
    std::vector<CapturedPhoto> m_orphans;
    QString m_basecode;
    QString m_account;
    QString m_location;
    QLabel* m_description;
    QListView* m_strip;
    CleanupThumbnails* m_thumbnails = nullptr;
    QAbstractButton* m_move;
    QAbstractButton* m_reassign;
    QAbstractButton* m_delete;
    QPushButton* m_skip;
    QPointer<CapturedPhotoInspectorSheet> m_inspector;
};
