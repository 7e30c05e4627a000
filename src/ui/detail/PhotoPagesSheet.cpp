/*
 * Builds a detail page for the index on show and pages through a caller's list. setPresentedIndex,
 * refresh and the constructor all lead to build, which asks the Source for the item and fills the
 * view or shows the empty widget. The page's step callbacks lead back to setPresentedIndex, and a
 * new page on show schedules a prefetch.
 */
#include "ui/detail/PhotoPagesSheet.h"

#include "presentation/PhotoDetailModel.h"
#include "ui/detail/PhotoDetailPreview.h"
#include "ui/detail/PhotoDetailView.h"

#include <QStackedLayout>
#include <QTimer>

PhotoPagesSheet::PhotoPagesSheet(Source source, std::optional<int> presentedIndex, QWidget* parent)
    : QDialog(parent)
    , m_source(std::move(source))
    , m_index(presentedIndex)
    , m_stack(new QStackedLayout(this))
    , m_empty(new QWidget(this))
{
    setWindowTitle(tr("Photo"));
    setMinimumSize(420, 480);
    resize(720, 640);
    m_stack->addWidget(m_empty);
    build();
}

void PhotoPagesSheet::setPresentedIndex(std::optional<int> index)
{
    if (index == m_index)
        return;
    m_index = index;
    // Built before the signal, so listeners find the new page in place.
    build();
    emit presentedIndexChanged(index);
}

void PhotoPagesSheet::refresh()
{
    build();
}

void PhotoPagesSheet::build()
{
    const int count = m_source.count ? m_source.count() : 0;
    std::optional<UnifiedPhotoInfo> info;
    if (m_index && *m_index >= 0 && *m_index < count && m_source.infoFor)
        info = m_source.infoFor(*m_index);
    if (!info) {
        m_stack->setCurrentWidget(m_empty);
        m_prefetchedFor.reset();
        ++m_prefetchGeneration; // the page it was for is gone
        return;
    }
    const int index = *m_index;
    PhotoDetailView::Page page;
    page.info = std::move(*info);
    page.currentIndex = index;
    page.totalCount = count;
    if (m_source.displayNumber)
        page.displayNumber = m_source.displayNumber(index);
    page.canGoPrevious = index > 0;
    page.canGoNext = index + 1 < count;
    page.onPrevious = [this, index] { setPresentedIndex(index - 1); };
    page.onNext = [this, index] { setPresentedIndex(index + 1); };
    page.preview = [this, index]() -> QWidget* {
        if (m_source.previewFor)
            return m_source.previewFor(index);
        return new PhotoDetailPreview(m_source.thumbnailFor ? m_source.thumbnailFor(index) : std::nullopt);
    };
    // One view serves all pages; a new one each time would have no old preview to slide out and
    // would lose the drawer's state.
    if (!m_view) {
        m_view = new PhotoDetailView(std::move(page), this);
        connect(m_view, &PhotoDetailView::dismissRequested, this, &QDialog::reject);
        m_stack->addWidget(m_view);
    } else {
        m_view->setPage(std::move(page));
    }
    m_stack->setCurrentWidget(m_view);
    m_view->setFocus(Qt::OtherFocusReason);
    // A refresh of the same page does not prefetch again. Passing through the empty state clears
    // m_prefetchedFor, so coming back does.
    if (m_prefetchedFor != index)
        schedulePrefetch();
}

void PhotoPagesSheet::schedulePrefetch()
{
    m_prefetchedFor = m_index;
    const quint64 generation = ++m_prefetchGeneration;
    if (!m_source.prefetch)
        return;
    // Runs once per page on show, after the page is built; a newer page cancels it.
    QTimer::singleShot(0, this, [this, generation] {
        if (generation != m_prefetchGeneration || !m_index)
            return;
        // Asked again because the list may have changed since the page was built.
        const int count = m_source.count ? m_source.count() : 0;
        for (const int item : PhotoDetail::prefetchOrder(*m_index, count))
            m_source.prefetch(item);
    });
}
