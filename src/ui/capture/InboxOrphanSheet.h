#pragma once

#include <QDialog>
#include <QStringList>

class QAbstractButton;
class QLabel;
class QListWidget;
class QPushButton;

/// "Inbox Cleanup": photos the camera downloaded outside a capture session
/// (taken with its own shutter button) and no session claimed. Assign them
/// to the current code, delete them all (after a confirmation) or skip. The
/// sheet changes no file: it reports the choice and then closes.
class InboxOrphanSheet final : public QDialog {
    Q_OBJECT
public:
    InboxOrphanSheet(QStringList orphanPaths, QString currentBasecode, QWidget* parent = nullptr);

    static QString description(int count);
    static QString assignTitle(const QString& basecode);
    static QString deleteMessage(int count);

    QLabel* descriptionLabel() const { return m_description; }
    QListWidget* grid() const { return m_grid; }
    QAbstractButton* assignButton() const { return m_assign; }
    QAbstractButton* deleteButton() const { return m_delete; }
    QPushButton* skipButton() const { return m_skip; }

signals:
    void assignRequested();
    void deleteRequested();

private:
    QStringList m_paths;
    QString m_basecode;
    QLabel* m_description;
    QListWidget* m_grid;
    QAbstractButton* m_assign;
    QAbstractButton* m_delete;
    QPushButton* m_skip;
};
