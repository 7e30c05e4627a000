/*
 * Keeps a stack of two pages, an empty state and a list with one row widget per template set.
 * TemplateSetList supplies the data: setsChanged rebuilds the rows, while previewsChanged just
 * refreshes their pictures. Rows and sets share their order, so an index is valid for both, and
 * the selected sub-folder is kept here to outlive a rebuild.
 */
#include "ui/beta/TemplateSetListView.h"

#include "betatools/TemplateSetList.h"
#include "ui/beta/TemplateSetRow.h"

#include <QListWidget>

TemplateSetListView::TemplateSetListView(const EmptyStateView::Texts& empty, bool clickable, QWidget* parent)
    : QStackedWidget(parent)
    , m_sets(new TemplateSetList(this))
    , m_empty(new EmptyStateView(empty, this))
    , m_list(new QListWidget(this))
    , m_clickable(clickable)
{
    m_sets->setObjectName(QStringLiteral("templateSets"));
    m_empty->setObjectName(QStringLiteral("emptyState"));
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows that do nothing should not be a stop for the Tab key either.
    if (!clickable)
        m_list->setFocusPolicy(Qt::NoFocus);
    addWidget(m_empty);
    addWidget(m_list);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int index = m_list->row(item);
        if (m_clickable && index >= 0 && index < m_sets->sets().size())
            emit setClicked(m_sets->sets()[index]);
    });
    connect(m_sets, &TemplateSetList::setsChanged, this, &TemplateSetListView::rebuild);
    connect(m_sets, &TemplateSetList::previewsChanged, this, &TemplateSetListView::showPreviews);
}

void TemplateSetListView::reload()
{
    m_sets->reload();
}

// May be called before any rows exist; rebuild() applies the stored value later.
void TemplateSetListView::setSelectedSubfolder(const QString& subfolder)
{
    m_selectedSubfolder = subfolder;
    showMarks();
}

// Gives null when the item has no widget of this type.
TemplateSetRow* TemplateSetListView::row(int index) const
{
    return qobject_cast<TemplateSetRow*>(m_list->itemWidget(m_list->item(index)));
}

void TemplateSetListView::rebuild()
{
    m_list->clear();
    for (const TemplateSet& set : m_sets->sets()) {
        auto* item = new QListWidgetItem(m_list);
        auto* row = new TemplateSetRow(set, m_list);
        // The row widget covers its item: clicks go through to the list.
        row->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The cursor belongs on the viewport, which receives the mouse in place of the transparent
        // rows.
        if (m_clickable)
            m_list->viewport()->setCursor(Qt::PointingHandCursor);
        item->setSizeHint(row->sizeHint());
        m_list->setItemWidget(item, row);
    }
    setCurrentWidget(m_sets->sets().isEmpty() ? static_cast<QWidget*>(m_empty) : m_list);
    // New rows start without picture or mark, so both are put back after each rebuild.
    showPreviews();
    showMarks();
}

void TemplateSetListView::showPreviews()
{
    const auto& sets = m_sets->sets();
    // Stops at the shorter of the two: with 5 sets and 3 rows, rows 0 to 2 are updated and none is
    // looked up past the end.
    for (int i = 0; i < sets.size() && i < m_list->count(); ++i)
        row(i)->setPreview(m_sets->preview(sets[i].subfolder()));
}

void TemplateSetListView::showMarks()
{
    const auto& sets = m_sets->sets();
    for (int i = 0; i < sets.size() && i < m_list->count(); ++i)
        row(i)->setMarked(TemplateSetList::isSelected(sets[i], m_selectedSubfolder));
}
