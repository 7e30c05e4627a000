#pragma once

#include "foundation/UnifiedPhotoInfo.h"
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class DetailImageLoader;
class PhotoPagesSheet;
class QWidget;

/// The inspector over photo files of a folder: each page's record comes from
/// the file, its EXIF and its sidecar; its picture is decoded off the GUI
/// thread at the size of the screen, and only the page on show gets one.
class PhotoFilePages final : public QObject {
    Q_OBJECT
public:
    /// Builds a page's record; by default from the file, its EXIF and its sidecar.
    using InfoFor = std::function<UnifiedPhotoInfo(int index)>;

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

    QStringList m_paths;
    DetailImageLoader* m_loader;
    QPointer<PhotoPagesSheet> m_sheet;
    int m_imageIndex = -1;
    int m_loadingIndex = -1;
    std::optional<QImage> m_image;
};
