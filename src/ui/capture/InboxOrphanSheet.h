#pragma once

#include <QDialog>
#include <QStringList>

class QAbstractButton;
class QLabel;
class QListWidget;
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
    enum class Thumbnail { loading, shown, broken };
    Thumbnail thumbnail(int row) const { return m_states.value(row, Thumbnail::loading); }

signals:
    void assignRequested();
    void deleteRequested();

private:
    void showPicture(const QString& path, bool broken);

    ThumbnailStore& m_pictures;
    QStringList m_paths;
    QList<Thumbnail> m_states;
    QString m_basecode;
    QLabel* m_description;
    QListWidget* m_grid;
    QAbstractButton* m_assign;
    QAbstractButton* m_delete;
    QPushButton* m_skip;
};
