/*
 * Serves grid cells from a list of items and fetches their images through two functions supplied
 * by the owner. Painting looks a thumbnail up by id, requestThumbnail asks for one to be made, and
 * thumbnailChanged makes the cell repaint, which repeats the lookup. An id-to-row table built in
 * setItems links arriving thumbnails to cells.
 */
#include "presentation/PhotoGridModel.h"

#include <algorithm>

PhotoGridModel::PhotoGridModel(ThumbnailFor thumbnailFor, RequestThumbnail requestThumbnail, QObject* parent)
    : QAbstractListModel(parent)
    , m_thumbnailFor(std::move(thumbnailFor))
    , m_requestThumbnail(std::move(requestThumbnail))
{
}

int PhotoGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant PhotoGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const PhotoGridItem& entry = item(index.row());
    switch (role) {
    case IdRole: return entry.id;
    case ThumbnailRole:
        // Calling an empty std::function throws, so a model built without a lookup reports no
        // thumbnail instead.
        if (m_thumbnailFor) {
            if (auto image = m_thumbnailFor(entry.id))
                return *image;
        }
        return {};
    case CaptionRole: return entry.caption ? QVariant(*entry.caption) : QVariant();
    case OverlayRole: return entry.overlay;
    case Qt::ToolTipRole: return entry.caption ? QVariant(*entry.caption) : QVariant();
    default: return {};
    }
}

QHash<int, QByteArray> PhotoGridModel::roleNames() const
{
    return {{IdRole, "id"}, {ThumbnailRole, "thumbnail"}, {CaptionRole, "caption"}, {OverlayRole, "overlay"}};
}

void PhotoGridModel::setItems(std::vector<PhotoGridItem> items)
{
    beginResetModel();
    m_items = std::move(items);
    m_rows.clear();
    m_rows.reserve(qsizetype(m_items.size()));
    // The table must be rebuilt with the items, since rows shift. Ids have to be unique: for a
    // repeated id the later row replaces the earlier one.
    for (int row = 0; row < int(m_items.size()); ++row)
        m_rows.insert(m_items[std::size_t(row)].id, row);
    m_hasCaptions
        = std::any_of(m_items.begin(), m_items.end(), [](const PhotoGridItem& i) { return i.caption.has_value(); });
    endResetModel();
}

std::optional<int> PhotoGridModel::rowOf(const QString& id) const
{
    const auto found = m_rows.constFind(id);
    if (found == m_rows.constEnd())
        return std::nullopt;
    return *found;
}

void PhotoGridModel::requestThumbnail(int row) const
{
    if (m_requestThumbnail && row >= 0 && row < rowCount())
        m_requestThumbnail(item(row).id);
}

void PhotoGridModel::thumbnailChanged(const QString& id)
{
    // A thumbnail may arrive after its item has left the grid; an unknown id is then ignored.
    // Naming only ThumbnailRole tells views that the caption and overlay are unchanged.
    if (const auto row = rowOf(id)) {
        const QModelIndex changed = index(*row);
        emit dataChanged(changed, changed, {ThumbnailRole});
    }
}
