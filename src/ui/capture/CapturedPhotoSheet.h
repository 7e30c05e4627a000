#pragma once

#include "foundation/UnifiedPhotoInfo.h"
#include "session/CaptureSessionStore.h"

#include <QObject>
#include <QPointer>

#include <optional>
#include <vector>

class PhotoPagesSheet;
class ThumbnailStore;
class QWidget;

/// The photo detail over a list of captured photos (the session's, or the
/// leftovers of earlier sessions): the picture at preview size from the
/// store (the thumbnail while it is made, the neighbours made ahead), numbered in
/// capture order (n − index, the list being newest first), with the name,
/// size and date of the photo and the rows of its sidecar
/// ("<file name>.jpg.plist"). Paging writes the presenter's index
/// (`presentedIndexChanged`); the sheet closes with "Done".
class CapturedPhotoInspectorSheet final : public QObject {
    Q_OBJECT
public:
    CapturedPhotoInspectorSheet(std::vector<CapturedPhoto> photos, std::optional<int> presentedIndex,
        ThumbnailStore& pictures, QWidget* parent);
    ~CapturedPhotoInspectorSheet() override;

    /// The record the detail view shows for a photo.
    static UnifiedPhotoInfo info(const CapturedPhoto& photo);

    PhotoPagesSheet* sheet() const { return m_sheet.data(); }
    void setPresentedIndex(std::optional<int> index);

signals:
    void presentedIndexChanged(std::optional<int> index);

private:
    std::vector<CapturedPhoto> m_photos;
    QPointer<PhotoPagesSheet> m_sheet;
};
