/*
 * Shows a burst as a grid and lets one photo be chosen. The selection object holds both the photos
 * and the chosen position; the grid model gets only ids and fetches each picture back through a
 * callback. A tap or a new burst changes the selection first and then calls showSelection, which
 * rebuilds the items and the state of the use button from it.
 */
#include "ui/videocamera/ContinuousPhotoPickerView.h"

#include "presentation/PhotoGridModel.h"
#include "ui/photogrid/PhotoGrid.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

ContinuousPhotoPickerView::ContinuousPhotoPickerView(QList<QImage> photos, QWidget* parent)
    : QDialog(parent)
    , m_selection(std::move(photos))
    , m_model(new PhotoGridModel(
          [this](const QString& id) -> std::optional<QImage> {
              bool ok = false;
              const int index = id.toInt(&ok);
              // Ids are positions written as text, so one from a longer, replaced burst can be out
              // of range: "7" finds nothing among five photos.
              if (!ok || index < 0 || index >= m_selection.photos().size())
                  return std::nullopt;
              return m_selection.photos().at(index);
          },
          // The photos are at hand already: the grid scales them itself.
          [](const QString&) {}, this))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
    , m_use(new QPushButton(QStringLiteral("Use Photo"), this))
{
    m_use->setObjectName(QStringLiteral("useButton"));
    setWindowTitle(QStringLiteral("Choose a Photo"));
    setMinimumSize(600, 500);
    resize(720, 560);

    PhotoGrid::Options options;
    options.minimumCellSize = kMinimumCellSize;
    m_grid = new PhotoGrid(m_model, options, this);
    m_grid->setObjectName(QStringLiteral("grid"));
    m_grid->setOnTap([this](const PhotoGridItem& item) { select(item.id.toInt()); });
    m_grid->setCellOverlay([this](QPainter& painter, const QRectF& tile, const QModelIndex&) {
        // The pen is centred on its path, so an inset of 1.5 keeps the 3 px border within the
        // tile, and the radius shrinks from 8 to 6.5 to match.
        const double half = kBorderWidth / 2;
        painter.setPen(QPen(palette().color(QPalette::Highlight), kBorderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(tile.adjusted(half, half, -half, -half), kBorderRadius - half, kBorderRadius - half);
    });

    m_cancel->setAutoDefault(false);
    // Return presses this button, and does nothing while it is disabled.
    m_use->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_use, &QPushButton::clicked, this, &ContinuousPhotoPickerView::usePhoto);

    auto* column = new QVBoxLayout(this);
    column->addWidget(m_grid, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_use);
    column->addLayout(buttons);

    // Fills the grid and sets the use button for the first time, so both must exist by now.
    showSelection();
}

ContinuousPhotoPickerView::~ContinuousPhotoPickerView() = default;

void ContinuousPhotoPickerView::setPhotos(QList<QImage> photos)
{
    m_selection.setPhotos(std::move(photos));
    showSelection();
}

void ContinuousPhotoPickerView::select(int index)
{
    m_selection.select(index);
    showSelection();
}

void ContinuousPhotoPickerView::usePhoto()
{
    // With nothing chosen no signal goes out.
    if (const std::optional<QImage> photo = m_selection.chosen())
        emit photoSelected(*photo);
}

void ContinuousPhotoPickerView::showSelection()
{
    // A cell's id is its photo's position; only the selected cell has an overlay.
    std::vector<PhotoGridItem> items;
    // With nothing selected the empty index equals no id, so no cell is marked. With photo 2 of
    // ids 0 to 2 selected, the last two fields are 0 and false, 0 and false, then 1 and true.
    for (const IndexedPhoto& photo : m_selection.indexedPhotos())
        items.push_back({QString::number(photo.id), std::nullopt, photo.id == m_selection.selectedIndex() ? 1 : 0,
            photo.id == m_selection.selectedIndex()});
    m_model->setItems(std::move(items));
    m_use->setEnabled(m_selection.canUse());
}
