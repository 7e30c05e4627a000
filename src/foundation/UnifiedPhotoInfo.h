#pragma once

#include <QDateTime>
#include <QSize>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

/// What the photo detail and inspector views show of any photo, whether it is
/// a file, a camera's card file or a library asset. A plain record.
struct UnifiedPhotoInfo {
    using Row = std::pair<QString, QString>;

    QString title;
    std::optional<QString> subtitle;
    /// Width and height in pixels.
    std::optional<QSize> dimensions;
    std::optional<qint64> fileSize;
    std::optional<QString> fileType;
    std::optional<QDateTime> capturedDate;
    /// Seconds, for videos.
    std::optional<double> duration;
    std::vector<Row> extraRows;
    std::vector<Row> compositeRows;
    std::vector<Row> colorRows;
};
