#pragma once

#include "foundation/UnifiedPhotoInfo.h"
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class DetailImageLoader;
class PhotoRecordLoader;
class PhotoPagesSheet;
class QWidget;

/// The inspector over photo files of a folder: each page's record comes from
/// the file, its EXIF and its sidecar, read off the GUI thread (the page shows
/// the file's name meanwhile); its picture is decoded off the GUI thread at
/// the size of the screen, and only the page on show gets one.
class PhotoFilePages final : public QObject {
    Q_OBJECT
public:
    /// Builds the record of the page at `index` of `count` showing `path`; by default from the
    /// file, its EXIF and its sidecar. Runs on a worker: it holds copies only.
    using InfoFor = std::function<UnifiedPhotoInfo(const QString& path, int index, int count)>;

    PhotoFilePages(QStringList paths, int index, QWidget* parent = nullptr, InfoFor infoFor = {});
    ~PhotoFilePages() override;

    PhotoPagesSheet* sheet() const { return m_sheet.data(); }
    /// Takes a new list: the page on show stays at its position and shows whatever stands there now.
    void setPaths(QStringList paths);
    /// The index whose picture is shown; none while it is being decoded.
    std::optional<int> shownImageIndex() const { return m_image ? std::optional<int>(m_imageIndex) : std::nullopt; }

signals:
    /// The picture of the page on show is in place.
    void imageShown(int index);

private:
    void loadFor(std::optional<int> index);
    QSize decodeBox() const;
    /// The record of the page at `index` once read, else its file's name (and the read asked for).
    UnifiedPhotoInfo pageInfo(int index);
    /// What a record is held under: its path at its place in a list of its length.
    QString recordKey(int index) const;

    QStringList m_paths;
    InfoFor m_infoFor;
    DetailImageLoader* m_loader;
    PhotoRecordLoader* m_records;
    QPointer<PhotoPagesSheet> m_sheet;
    int m_imageIndex = -1;
    int m_loadingIndex = -1;
    std::optional<QImage> m_image;
};
