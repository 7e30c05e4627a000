/*
 * Feeds a paged photo dialog from a list of captured photos, through callbacks for count, text,
 * picture, prefetch and number. A page starts from what is already in memory: the list's own
 * fields and the largest picture held. The same callbacks ask the thumbnail store for the preview
 * size and the record loader for the sidecar's rows. When either reports a path, `arrived`
 * refreshes the page on show if it belongs to that path, and the callbacks then find the fuller
 * data.
 */
#include "ui/capture/CapturedPhotoSheet.h"

#include "foundation/ThumbnailStore.h"
#include "media/detail/PhotoInfoReader.h"
#include "media/detail/PhotoRecordLoader.h"
#include "ui/detail/PhotoPagesSheet.h"
#include "workflow/CaptureWorkflow.h"

#include <QFileInfo>
#include <QWidget>

namespace {

/// What the list says of a photo, without reading a file.
UnifiedPhotoInfo listed(const CapturedPhoto& photo)
{
    UnifiedPhotoInfo info;
    info.title = QFileInfo(photo.fileURL).fileName();
    if (photo.size.isValid())
        info.dimensions = photo.size;
    info.capturedDate = photo.date;
    return info;
}

} // namespace

// Starts from the list's fields and adds the three row groups of the sidecar. It works on its
// argument alone, so a job can run it without this object.
UnifiedPhotoInfo CapturedPhotoInspectorSheet::info(const CapturedPhoto& photo)
{
    UnifiedPhotoInfo info = listed(photo);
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
    , m_records(new PhotoRecordLoader(this))
{
    m_records->setObjectName(QStringLiteral("photoRecords"));
    const auto valid = [this](int index) { return index >= 0 && index < int(m_photos.size()); };
    PhotoPagesSheet::Source source;
    source.count = [this] { return int(m_photos.size()); };
    source.infoFor = [this](int index) { return pageInfo(index); };
    source.thumbnailFor = [this, valid, &pictures](int index) -> std::optional<QImage> {
        if (!valid(index))
            return std::nullopt;
        const QString& path = m_photos[std::size_t(index)].fileURL;
        pictures.request(path, CaptureWorkflow::kPreviewSide);
        return pictures.largestHeld(path, {CaptureWorkflow::kThumbnailSide, CaptureWorkflow::kPreviewSide});
    };
    source.prefetch = [this, valid, &pictures](int index) {
        if (!valid(index))
            return;
        pictures.request(m_photos[std::size_t(index)].fileURL, CaptureWorkflow::kPreviewSide);
        requestRecord(index);
    };
    // Numbered in capture order: the list is newest first.
    source.displayNumber = [this](int index) { return int(m_photos.size()) - index; };
    m_sheet = new PhotoPagesSheet(std::move(source), presentedIndex, parent);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(
        m_sheet, &PhotoPagesSheet::presentedIndexChanged, this, &CapturedPhotoInspectorSheet::presentedIndexChanged);
    // The dialog deletes itself on close, and this object follows it; `m_sheet` is null in
    // between, hence the checks in `arrived` and `setPresentedIndex`.
    connect(m_sheet, &QObject::destroyed, this, &QObject::deleteLater);
    // The page on show takes its picture and its sidecar's rows when they arrive.
    connect(&pictures, &ThumbnailStore::thumbnailReady, this, &CapturedPhotoInspectorSheet::arrived);
    connect(m_records, &PhotoRecordLoader::ready, this, &CapturedPhotoInspectorSheet::arrived);
}

CapturedPhotoInspectorSheet::~CapturedPhotoInspectorSheet() = default;

// Gives nothing for an index outside the list. A page without a record asks for one and shows the
// list's fields until `arrived` has it built again.
std::optional<UnifiedPhotoInfo> CapturedPhotoInspectorSheet::pageInfo(int index)
{
    if (index < 0 || index >= int(m_photos.size()))
        return std::nullopt;
    const CapturedPhoto& photo = m_photos[std::size_t(index)];
    if (const UnifiedPhotoInfo* record = m_records->held(photo.fileURL))
        return *record;
    requestRecord(index);
    return listed(photo);
}

// Does not check the range: `pageInfo` and the prefetch callback have done so before they call.
void CapturedPhotoInspectorSheet::requestRecord(int index)
{
    const CapturedPhoto& photo = m_photos[std::size_t(index)];
    // The photo is captured by copy, so the job needs neither this object nor its list.
    m_records->request(photo.fileURL, [photo] { return info(photo); });
}

void CapturedPhotoInspectorSheet::arrived(const QString& path)
{
    // Pictures and records of prefetched neighbours are reported here too; they must not rebuild
    // the page on show.
    const std::optional<int> index = m_sheet ? m_sheet->presentedIndex() : std::nullopt;
    if (index && *index >= 0 && *index < int(m_photos.size()) && m_photos[std::size_t(*index)].fileURL == path)
        m_sheet->refresh();
}

void CapturedPhotoInspectorSheet::setPresentedIndex(std::optional<int> index)
{
    if (m_sheet)
        m_sheet->setPresentedIndex(index);
}
