#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

/// One cell of the photo grid.
struct PhotoGridItem {
    /// Unique within the grid and stable across rebuilds: the key of the
    /// cell's thumbnail and the target of a scroll to the top.
    QString id;
    /// Text under the thumbnail; none for no caption line.
    std::optional<QString> caption;
    /// What the owner's overlay draws over the thumbnail (its own meaning; 0 for nothing).
    int overlay = 0;
    /// The owner's choice: what a screen reader hears as the selected item.
    bool selected = false;
};

/// The items of a photo grid and the owner's two thumbnail functions: one
/// that gives the thumbnail at hand (a lookup, called while cells paint) and
/// one that asks for it to be made (called when a cell comes into view; it
/// must return at once and tolerate repeated calls). The owner calls
/// `thumbnailChanged` when one arrives. Holds no thumbnails itself. GUI thread.
class PhotoGridModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        /// A QImage, or nothing while the thumbnail is missing.
        ThumbnailRole,
        /// A QString, or nothing for no caption.
        CaptionRole,
        OverlayRole,
    };

    using ThumbnailFor = std::function<std::optional<QImage>(const QString& id)>;
    using RequestThumbnail = std::function<void(const QString& id)>;

    PhotoGridModel(ThumbnailFor thumbnailFor, RequestThumbnail requestThumbnail, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// Replaces every item.
    void setItems(std::vector<PhotoGridItem> items);
    const std::vector<PhotoGridItem>& items() const { return m_items; }
    const PhotoGridItem& item(int row) const { return m_items.at(std::size_t(row)); }
    std::optional<int> rowOf(const QString& id) const;
    /// Whether any item has a caption (the grid then leaves room for captions).
    bool hasCaptions() const { return m_hasCaptions; }

    /// Asks the owner for the thumbnail of `row`.
    void requestThumbnail(int row) const;
    /// The owner's thumbnail for `id` changed: its cell paints again.
    void thumbnailChanged(const QString& id);

private:
    ThumbnailFor m_thumbnailFor;
    RequestThumbnail m_requestThumbnail;
    std::vector<PhotoGridItem> m_items;
    QHash<QString, int> m_rows;
    bool m_hasCaptions = false;
};
