/*
 * Builds a small folder tree on disk in the constructor, one helper writing each file and stamping
 * its modification time; the temporary directory removes the tree with the object.
 */
#pragma once

#include "support/TestImages.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <utime.h>

namespace testsupport {

/// A phone's camera roll as a folder for libgphoto2's directory driver: two
/// IMG_0001.JPG in two folders, a video and an undated file (time 0).
struct PhoneFolderFixture {
    QTemporaryDir root;

    PhoneFolderFixture()
    {
        put(QStringLiteral("DCIM/100APPLE/IMG_0001.JPG"), testimages::jpeg(testimages::quadrants(640, 480)),
            dated(2024, 5, 2));
        // Shares its name with the file above but not its bytes; by date the video of 20 May falls
        // between the two.
        put(QStringLiteral("DCIM/101APPLE/IMG_0001.JPG"), testimages::jpeg(testimages::quadrants(480, 640)),
            dated(2024, 6, 1));
        put(QStringLiteral("DCIM/101APPLE/IMG_0002.MOV"), QByteArray(2048, 'm'), dated(2024, 5, 20));
        put(QStringLiteral("DCIM/100APPLE/IMG_0003.PNG"), QByteArray(64, 'p'), 0);
    }

    QString path() const { return root.path(); }

    // Noon UTC in seconds, so nearby time zones see the same day: 2 May 2024 gives 1714651200.
    static qint64 dated(int year, int month, int day)
    {
        return QDateTime(QDate(year, month, day), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
    }

    void put(const QString& relative, const QByteArray& bytes, qint64 mtime) const
    {
        const QString file = root.filePath(relative);
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return;
        out.write(bytes);
        out.close();
        // Stamped after the close, as flushing buffered bytes later would move the time to now.
        const utimbuf times{.actime = time_t(mtime), .modtime = time_t(mtime)};
        ::utime(QFile::encodeName(file).constData(), &times);
    }
};

} // namespace testsupport
