#pragma once

#include "presentation/BurstSelection.h"

#include <QDialog>
#include <QImage>
#include <QList>

class PhotoGrid;
class PhotoGridModel;
class QPushButton;

/// The sheet in which the operator keeps one photo of a continuous-shot burst.
///
///     auto* picker = new ContinuousPhotoPickerView(burst, window);
///     picker->setAttribute(Qt::WA_DeleteOnClose);
///     connect(picker, &ContinuousPhotoPickerView::photoSelected, workflow, [=](const QImage& photo) {
///         keep(photo);
///         picker->accept(); // the presenter closes the picker
///     });
///     picker->open();
///
/// A click on a photo selects it (an accent border) and enables "Use Photo",
/// which signals the selected photo and leaves the sheet open; "Cancel" (or
/// Escape) only closes it. The presenter owns the burst and may replace it
/// while the sheet is open (`setPhotos`); the selection stays on its photo.
class ContinuousPhotoPickerView final : public QDialog {
    Q_OBJECT
public:
    using IndexedPhoto = BurstSelection::IndexedPhoto;

    static constexpr double kMinimumCellSize = 140;
    static constexpr double kBorderWidth = 3;
    static constexpr double kBorderRadius = 8;

    explicit ContinuousPhotoPickerView(QList<QImage> photos, QWidget* parent = nullptr);
    ~ContinuousPhotoPickerView() override;

    void setPhotos(QList<QImage> photos);
    std::optional<int> selectedIndex() const { return m_selection.selectedIndex(); }

signals:
    /// "Use Photo" with the selected photo; at most once per press.
    void photoSelected(const QImage& photo);

private:
    void select(int index);
    void usePhoto();
    void showSelection();

    BurstSelection m_selection;
    PhotoGridModel* m_model;
    PhotoGrid* m_grid;
    QPushButton* m_cancel;
    QPushButton* m_use;
};
