#pragma once

#include "foundation/UnifiedPhotoInfo.h"
#include "foundation/async/CoTask.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class BackgroundJobs;

/// The records detail pages show (what a photo's sidecar and EXIF say), read off the GUI
/// thread and kept: a page takes what is `held`, `request`s what is not, and is built again
/// on `ready`. Each record is read once. GUI thread.
class PhotoRecordLoader final : public QObject {
    Q_OBJECT
public:
    /// Reads one record; runs on a worker, so it holds copies only.
    using Read = std::function<UnifiedPhotoInfo()>;

    explicit PhotoRecordLoader(QObject* parent = nullptr);
    ~PhotoRecordLoader() override;

    /// Starts `read` for `key` (a photo's path) unless its record is held or on its way.
    void request(const QString& key, Read read);
    /// The record read for `key`; null until it is in.
    const UnifiedPhotoInfo* held(const QString& key) const;
    /// Reads not yet in.
    int inFlight() const;

    /// Runs on the worker before each read (tests hold a read back).
    void setBeforeRead(std::function<void(const QString& key)> hook) { m_beforeRead = std::move(hook); }

signals:
    /// The record of `key` is held.
    void ready(const QString& key);

private:
    Co::Task<> readTask(QString key, Read read);

    std::unique_ptr<BackgroundJobs> m_jobs;
    std::function<void(const QString&)> m_beforeRead;
    QHash<QString, UnifiedPhotoInfo> m_held;
    QSet<QString> m_reading;
    Co::Scope m_scope;
};
