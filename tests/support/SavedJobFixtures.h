#pragma once

// Saved jobs, template-set images and the stored template-set list, written
// into the test's own documents folder for the saved-jobs tools.
#include "compositing/CompositeJob.h"
#include "compositing/JobStore.h"
#include "service/ImageResourceCache.h"
#include "service/TemplateSet.h"
#include "service/TemplateSetStore.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUuid>

#include <optional>

namespace jobfixtures {

inline QImage solid(int width, int height, const QColor& color, QImage::Format format = QImage::Format_ARGB32)
{
    QImage image(width, height, format);
    image.fill(color);
    return image;
}

/// A photo-like picture: a sky, a ground and a round figure.
inline QImage scene(int width, int height, const QColor& figure)
{
    QImage image = solid(width, height, QColor(120, 170, 220));
    QPainter painter(&image);
    painter.fillRect(0, height * 2 / 3, width, height / 3, QColor(90, 140, 70));
    painter.setBrush(figure);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(width / 2.0, height / 2.0), width / 6.0, height / 3.0);
    return image;
}

/// A figure cut out of its photo: the rest is transparent.
inline QImage cutout(int width, int height)
{
    QImage image = solid(width, height, Qt::transparent);
    QPainter painter(&image);
    painter.setBrush(QColor(230, 120, 40));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(width / 2.0, height / 2.0), width / 5.0, height / 2.5);
    return image;
}

/// Writes one template image of a set into the image cache.
inline void writeTemplateImage(const QString& subfolder, const QString& key, const QImage& image)
{
    const QString folder = ImageResourceCache::templatesDir() + QLatin1Char('/') + subfolder;
    QDir().mkpath(folder);
    image.save(folder + QLatin1Char('/') + key + QStringLiteral(".png"));
}

/// Empties the image cache's template folder.
inline void clearTemplateImages()
{
    QDir(ImageResourceCache::templatesDir()).removeRecursively();
}

inline TemplateSet templateSet(const QString& title, qint64 priority)
{
    TemplateSet set;
    set.id = QUuid::createUuid();
    set.displayTitle = title;
    set.priority = priority;
    return set;
}

inline QDateTime utc(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2025, 3, day), QTime(hour, minute), QTimeZone::utc());
}

/// A job on `subfolder` changed at `modified`.
inline CompositeJob job(const QString& subfolder, const QString& title, const SubjectAdjustment& adjustment,
    const QDateTime& modified = utc(1, 10))
{
    CompositeJob made = CompositeJob::make(subfolder, title, adjustment, QStringLiteral("IMG_0042.jpg"));
    made.createdAt = utc(1, 9);
    made.modifiedAt = modified;
    return made;
}

/// A job store in a folder of its own; test fixtures derive from it.
struct JobFolder {
    QTemporaryDir home;
    QString folder = home.filePath(QStringLiteral("Jobs"));
    JobStore store{folder};

    /// The path of one of the job's files ("U.xml", "U.jpg", "U_subject.png").
    QString file(const CompositeJob& j, const char* suffix) const
    {
        return folder + QLatin1Char('/') + j.idText() + QLatin1String(suffix);
    }
    bool exists(const CompositeJob& j, const char* suffix) const { return QFileInfo::exists(file(j, suffix)); }
};

} // namespace jobfixtures
