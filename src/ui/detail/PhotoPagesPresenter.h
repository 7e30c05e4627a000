#pragma once

#include "ui/detail/PhotoPagesSheet.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

/// Keeps a view's inspected index and the sheet that shows it in step: a
/// double click opens the sheet on an index (or moves the open one there),
/// paging in the sheet moves the index, and closing the sheet by any means
/// sets it to none.
class PhotoPagesPresenter final : public QObject {
    Q_OBJECT
public:
    /// `source` is asked for the sheet's pages each time a sheet is made.
    PhotoPagesPresenter(std::function<PhotoPagesSheet::Source()> source, QWidget* parent);

    std::optional<int> index() const { return m_index; }
    /// The open sheet; none while the index is none.
    PhotoPagesSheet* sheet() const { return m_sheet.data(); }

    void open(int index);
    void close();
    /// Builds the page on show again (its item or the list changed).
    void refresh();

signals:
    void indexChanged();

private:
    std::function<PhotoPagesSheet::Source()> m_source;
    QWidget* m_parent;
    std::optional<int> m_index;
    QPointer<PhotoPagesSheet> m_sheet;
};
