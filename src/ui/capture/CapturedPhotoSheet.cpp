#include "ui/capture/CapturedPhotoSheet.h"

#include "foundation/ThumbnailStore.h"
#include "media/detail/PhotoInfoReader.h"
#include "ui/detail/PhotoPagesSheet.h"
#include "workflow/CaptureWorkflow.h"

#include <QFileInfo>
#include <QWidget>

UnifiedPhotoInfo CapturedPhotoInspectorSheet::info(const CapturedPhoto& photo)
{
    UnifiedPhotoInfo info;
    info.title = QFileInfo(photo.fileURL).fileName();
    if (photo.size.isValid())
        info.dimensions = photo.size;
    info.capturedDate = photo.date;
    PhotoInfoReader::SidecarRows rows = PhotoInfoReader::plistInfo(CaptureSessionStore::sidecarPath(photo.fileURL));
    info.extraRows = std::move(rows.extraRows);
    info.compositeRows = std::move(rows.compositeRows);
    info.colorRows = std::move(rows.colorRows);
    return info;
}

CapturedPhotoInspectorSheet::CapturedPhotoInspectorSheet(
    std::vector<CapturedPhoto> photos, std::optional<int> presentedIndex, ThumbnailStore& pictures, QWidget* parent)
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
    source.thumbnailFor = [this, valid, &pictures](int index) -> std::optional<QImage> {
        if (!valid(index))
            return std::nullopt;
        const QString& path = m_photos[std::size_t(index)].fileURL;
        pictures.request(path, CaptureWorkflow::kPreviewSide);
        return pictures.largestHeld(path, {CaptureWorkflow::kThumbnailSide, CaptureWorkflow::kPreviewSide});
    };
    source.prefetch = [this, valid, &pictures](int index) {
        if (valid(index))
            pictures.request(m_photos[std::size_t(index)].fileURL, CaptureWorkflow::kPreviewSide);
    };
    // Numbered in capture order: the list is newest first.
    source.displayNumber = [this](int index) { return int(m_photos.size()) - index; };
    m_sheet = new PhotoPagesSheet(std::move(source), presentedIndex, parent);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(
        m_sheet, &PhotoPagesSheet::presentedIndexChanged, this, &CapturedPhotoInspectorSheet::presentedIndexChanged);
    connect(m_sheet, &QObject::destroyed, this, &QObject::deleteLater);
    // The page on show takes its picture when it arrives.
    connect(&pictures, &ThumbnailStore::thumbnailReady, this, [this](const QString& path) {
        const std::optional<int> index = m_sheet ? m_sheet->presentedIndex() : std::nullopt;
        if (index && *index >= 0 && *index < int(m_photos.size()) && m_photos[std::size_t(*index)].fileURL == path)
            m_sheet->refresh();
    });
}

CapturedPhotoInspectorSheet::~CapturedPhotoInspectorSheet() = default;

void CapturedPhotoInspectorSheet::setPresentedIndex(std::optional<int> index)
{
    if (m_sheet)
        m_sheet->setPresentedIndex(index);
}
