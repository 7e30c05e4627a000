#pragma once

#include "foundation/UnifiedPhotoInfo.h"
#include "session/CaptureSessionStore.h"

#include <QObject>
#include <QPointer>

#include <optional>
#include <vector>

class PhotoPagesSheet;
class PhotoRecordLoader;
class ThumbnailStore;
class QWidget;

/// The photo detail over a list of captured photos (the session's, or the
/// leftovers of earlier sessions): the picture at preview size from the
/// store (the thumbnail while it is made, the neighbours made ahead), numbered in
/// capture order (n − index, the list being newest first), with the name,
/// size and date of the photo and the rows of its sidecar
/// ("<file name>.jpg.plist"), read off the GUI thread: a page shows what the
/// list holds at once and the sidecar's rows once they are in. Paging writes
/// the presenter's index (`presentedIndexChanged`); the sheet closes with "Done".
class CapturedPhotoInspectorSheet final : public QObject {
    Q_OBJECT
public:
    CapturedPhotoInspectorSheet(std::vector<CapturedPhoto> photos, std::optional<int> presentedIndex,
        ThumbnailStore& pictures, QWidget* parent);
    ~CapturedPhotoInspectorSheet() override;

    /// The record the detail view shows for a photo, its sidecar read: for a worker.
    static UnifiedPhotoInfo info(const CapturedPhoto& photo);

    PhotoPagesSheet* sheet() const { return m_sheet.data(); }
    void setPresentedIndex(std::optional<int> index);

signals:
    void presentedIndexChanged(std::optional<int> index);

private:
    /// What the page of `index` shows now: the record once read, else what the list holds.
    std::optional<UnifiedPhotoInfo> pageInfo(int index);
    void requestRecord(int index);
    /// The page on show is built again when what arrived (`path`'s picture or record) is its.
    void arrived(const QString& path);

    std::vector<CapturedPhoto> m_photos;
    PhotoRecordLoader* m_records;
    QPointer<PhotoPagesSheet> m_sheet;
};
