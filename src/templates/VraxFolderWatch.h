#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

/// Tells when folders a view lists change on disk, so listings are made
/// again then (or on an explicit refresh) and never while painting. Bursts of
/// changes (a copy of many files) come out as one `changed`.
class VraxFolderWatch final : public QObject {
    Q_OBJECT
public:
    static constexpr int kSettleMs = 150;

    explicit VraxFolderWatch(QObject* parent = nullptr);

    /// Watches exactly these folders (existing ones; others are skipped).
    void watch(const QStringList& folders);

signals:
    void changed();

private:
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
};
