/*
 * A flat list model that serves square thumbnails by row and loads them lazily. When a view asks
 * for a row's decoration, the model looks in its cache of finished squares, then in the shared
 * store, and otherwise requests the file and shows a placeholder. The store's ready and failed
 * signals lead back to the row that asked, whose change makes the view ask again. show() sets a
 * list view up for such cells.
 */
#include "ui/capture/CleanupThumbnails.h"

#include "foundation/ThumbnailStore.h"
#include "ui/capture/CleanupSheetParts.h"
#include "ui/common/PlainLabel.h"

#include <QFileInfo>
#include <QListView>
#include <QStyledItemDelegate>

namespace {

/// The picture above its caption, as an icon view draws it, in a list view's layout.
class PictureAboveCaption final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base class fills the option from the index first, so the placement set afterwards wins.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->decorationPosition = QStyleOptionViewItem::Top;
        option->decorationAlignment = Qt::AlignHCenter | Qt::AlignTop;
        option->displayAlignment = Qt::AlignHCenter | Qt::AlignTop;
        option->showDecorationSelected = false;
    }
};

} // namespace

// Members are initialised in declaration order, so m_options has to be declared before m_loading,
// and m_loading before m_broken, which falls back to it. The store is held by reference and must
// outlive the model.
CleanupThumbnails::CleanupThumbnails(Options options, ThumbnailStore& pictures, QObject* parent)
    : QAbstractListModel(parent)
    , m_options(std::move(options))
    , m_pictures(pictures)
    , m_loading(QPixmap::fromImage(m_options.loading))
    , m_broken(m_options.broken.isNull() ? m_loading : QPixmap::fromImage(m_options.broken))
{
    connect(&m_pictures, &ThumbnailStore::thumbnailReady, this, [this](const QString& file) { arrived(file, false); });
    connect(&m_pictures, &ThumbnailStore::thumbnailFailed, this, [this](const QString& file) { arrived(file, true); });
}

int CleanupThumbnails::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_options.rows;
}

QVariant CleanupThumbnails::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_options.rows)
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DecorationRole: return picture(row);
    case Qt::DisplayRole:
        return m_options.captions ? QVariant(QFileInfo(m_options.fileOf(row)).fileName()) : QVariant();
    case Qt::ToolTipRole: {
        const QString file = m_options.fileOf(row);
        // With captions the tip repeats the file name, which a narrow cell may cut short; without
        // them it gives the whole path.
        return ui::plainToolTip(m_options.captions ? QFileInfo(file).fileName() : file);
    }
    case ThumbnailRole: return QVariant::fromValue(int(thumbnail(row)));
    default: return {};
    }
}

// Reports a row's state without requesting anything. A row marked broken counts as broken before
// the cache or the store is consulted.
CleanupThumbnails::Thumbnail CleanupThumbnails::thumbnail(int row) const
{
    if (m_brokenRows.contains(row))
        return Thumbnail::broken;
    return m_squares.contains(row) || m_pictures.thumbnail(m_options.fileOf(row)) ? Thumbnail::shown
                                                                                  : Thumbnail::loading;
}

QPixmap CleanupThumbnails::picture(int row) const
{
    if (const QPixmap* square = m_squares.object(row))
        return *square;
    // Returning here keeps a failed file from being requested again at every repaint.
    if (m_brokenRows.contains(row))
        return m_broken;
    const QString file = m_options.fileOf(row);
    // The store's signals carry only the path, so the row is noted before the request for
    // arrived() to find.
    m_asked.insert(file, row);
    const std::optional<QImage> thumbnail = m_pictures.thumbnail(file);
    if (!thumbnail) {
        m_pictures.request(file);
        return m_loading;
    }
    auto* square
        = new QPixmap(QPixmap::fromImage(cleanup::squareThumbnail(*thumbnail, kSide, m_options.devicePixelRatio)));
    // The cache owns the square once it is inserted and may delete it, so the copy to return is
    // taken first.
    const QPixmap shown = *square;
    m_squares.insert(row, square);
    return shown;
}

void CleanupThumbnails::arrived(const QString& file, bool broken)
{
    const auto asked = m_asked.constFind(file);
    // The store also announces files this model never asked for; those are ignored.
    if (asked == m_asked.cend())
        return;
    const int row = *asked;
    if (broken) {
        // Another side of the same file may still come; a picture held wins.
        if (m_pictures.thumbnail(file))
            return;
        m_brokenRows.insert(row);
    } else {
        m_brokenRows.remove(row);
    }
    // Dropping the cached square makes the next picture() call build it afresh from the store.
    m_squares.remove(row);
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {Qt::DecorationRole, ThumbnailRole});
}

void CleanupThumbnails::show(QListView& view, QSize cell, bool wraps)
{
    view.setViewMode(QListView::ListMode);
    view.setFlow(QListView::LeftToRight);
    view.setWrapping(wraps);
    view.setResizeMode(wraps ? QListView::Adjust : QListView::Fixed);
    // Every cell alike: the view places them by arithmetic, asking the model about none it does not draw.
    view.setUniformItemSizes(true);
    view.setMovement(QListView::Static);
    view.setIconSize(QSize(kSide, kSide));
    view.setGridSize(cell);
    view.setFrameShape(QFrame::NoFrame);
    view.setSelectionMode(QAbstractItemView::NoSelection);
    view.setFocusPolicy(Qt::NoFocus);
    view.viewport()->setAutoFillBackground(false);
    // The view does not take ownership of a delegate, so making it the parent is what frees the
    // delegate.
    view.setItemDelegate(new PictureAboveCaption(&view));
}
