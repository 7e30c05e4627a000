#include "ui/capture/CapturedPhotoSheet.h"

#include "media/detail/PhotoInfoReader.h"
#include "ui/detail/PhotoPagesSheet.h"

#include <QFileInfo>
#include <QWidget>

UnifiedPhotoInfo CapturedPhotoInspectorSheet::info(const CapturedPhoto& photo)
{
    UnifiedPhotoInfo info;
    info.title = QFileInfo(photo.fileURL).fileName();
    info.dimensions = photo.image.size();
    info.capturedDate = photo.date;
    // The sidecar lies under the JPEG's whole name, extension included.
    PhotoInfoReader::SidecarRows rows = PhotoInfoReader::plistInfo(photo.fileURL + QStringLiteral(".plist"));
    info.extraRows = std::move(rows.extraRows);
    info.compositeRows = std::move(rows.compositeRows);
    info.colorRows = std::move(rows.colorRows);
    return info;
}

CapturedPhotoInspectorSheet::CapturedPhotoInspectorSheet(
    std::vector<CapturedPhoto> photos, std::optional<int> presentedIndex, QWidget* parent)
    : QObject(parent)
    , m_photos(std::move(photos))
{
    const auto valid = [this](int index) { return index >= 0 && index < int(m_photos.size()); };
    PhotoPagesSheet::Source source;
    source.count = [this] { return int(m_photos.size()); };
    source.infoFor = [this, valid](int index) -> std::optional<UnifiedPhotoInfo> {
        if (!valid(index))
            return std::nullopt;
        return info(m_photos[std::size_t(index)]);
    };
    source.thumbnailFor = [this, valid](int index) -> std::optional<QImage> {
        if (!valid(index))
            return std::nullopt;
        return m_photos[std::size_t(index)].image;
    };
    // Numbered in capture order: the list is newest first.
    source.displayNumber = [this](int index) { return int(m_photos.size()) - index; };
    m_sheet = new PhotoPagesSheet(std::move(source), presentedIndex, parent);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(
        m_sheet, &PhotoPagesSheet::presentedIndexChanged, this, &CapturedPhotoInspectorSheet::presentedIndexChanged);
    connect(m_sheet, &QObject::destroyed, this, &QObject::deleteLater);
}

CapturedPhotoInspectorSheet::~CapturedPhotoInspectorSheet() = default;

void CapturedPhotoInspectorSheet::setPresentedIndex(std::optional<int> index)
{
    if (m_sheet)
        m_sheet->setPresentedIndex(index);
}
