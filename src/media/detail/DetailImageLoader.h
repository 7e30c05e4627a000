#pragma once

#include "foundation/async/CoTask.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class BackgroundJobs;

/// Decodes the photo a detail page shows, off the GUI thread and no larger
/// than the page shows it. Each load is a new generation; only the newest
/// one is announced, so a slow decode of an earlier page never replaces the
/// page on show.
class DetailImageLoader final : public QObject {
    Q_OBJECT
public:
    explicit DetailImageLoader(QObject* parent = nullptr);
    ~DetailImageLoader() override;

    /// Starts decoding `path` to fit within `box` pixels (upright); gives the load's generation.
    qint64 load(const QString& path, QSize box);
    qint64 generation() const { return m_generation; }
    /// Decodes not yet announced or dropped.
    int inFlight() const;

    /// Runs on the decoding thread before each decode (tests slow it down).
    void setBeforeDecode(std::function<void(const QString& path)> hook) { m_beforeDecode = std::move(hook); }

    /// Upright, shrunk to fit `box` (never enlarged), JPEGs decoded at the
    /// reduced size; none for a file that is no readable image.
    static std::optional<QImage> decode(const QString& path, QSize box);

signals:
    /// The newest load is through; a null image when the file could not be read.
    void loaded(qint64 generation, const QImage& image);

private:
    Co::Task<> loadTask(qint64 generation, QString path, QSize box);

    std::unique_ptr<BackgroundJobs> m_jobs;
    std::function<void(const QString&)> m_beforeDecode;
    qint64 m_generation = 0;
    Co::Scope m_scope;
};
