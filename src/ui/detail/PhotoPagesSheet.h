#pragma once

#include "foundation/UnifiedPhotoInfo.h"

#include <QDialog>
#include <QImage>

#include <functional>
#include <optional>

class PhotoDetailView;
class QStackedLayout;

/// Pages the photo detail view over a caller's list of `count` items. The
/// caller owns the list; the sheet holds only the index on show, which the
/// caller may set, and asks per page for the item's information, its current
/// thumbnail and (optionally) to have it and its two neighbours ready.
/// Empty for an index outside the list or an item without information.
class PhotoPagesSheet : public QDialog {
    Q_OBJECT
public:
    struct Source {
        std::function<int()> count;
        std::function<std::optional<UnifiedPhotoInfo>(int index)> infoFor;
        std::function<std::optional<QImage>(int index)> thumbnailFor;
        /// May be empty; must return at once.
        std::function<void(int index)> prefetch;
        /// The number the header shows; index + 1 when empty.
        std::function<int(int index)> displayNumber;
        /// May be empty: the page's own preview in place of the photo's
        /// (a text, say); the view takes the widget.
        std::function<QWidget*(int index)> previewFor;
    };

    explicit PhotoPagesSheet(Source source, std::optional<int> presentedIndex, QWidget* parent = nullptr);

    std::optional<int> presentedIndex() const { return m_index; }
    void setPresentedIndex(std::optional<int> index);
    /// Builds the page again for the same index (a thumbnail arrived, the list changed).
    void refresh();

    /// The page on show; none while the sheet is empty.
    PhotoDetailView* detailView() const { return m_view; }

signals:
    void presentedIndexChanged(std::optional<int> index);

private:
    void build();
    void schedulePrefetch();

    Source m_source;
    std::optional<int> m_index;
    std::optional<int> m_prefetchedFor;
    quint64 m_prefetchGeneration = 0;
    QStackedLayout* m_stack;
    QWidget* m_empty;
    PhotoDetailView* m_view = nullptr;
};
