/*
 * Shows the stored jobs as a list, or an empty state when there are none, and turns clicks and
 * keys into opening or deleting them. SavedJobsList holds the data: showing the page calls its
 * reload(), and its jobsChanged signal runs rebuild(), which makes one list item per job in the
 * same order. That shared order lets a row number serve as a job index in the click, key and
 * delete paths. The Delete key and the context menu both go through deleteRows(), which asks
 * m_confirm before it removes anything.
 */
#include "ui/beta/SavedJobsView.h"

#include "betatools/SavedJobsList.h"
#include "ui/beta/BetaStyles.h"
#include "ui/beta/EmptyStateView.h"
#include "ui/beta/PreviewTile.h"
#include "ui/beta/StatusLine.h"
#include "ui/common/Icons.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

// A caption with a small symbol before it, as the row's placement read-outs.
QWidget* symbolCaption(QStringView symbol, const QString& text, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    auto* icon = new ui::ShadedLabel({}, ui::Shade::secondary, box);
    icon->setSymbol(symbol, 12);
    row->addWidget(icon);
    row->addWidget(ui::styledLabel(text, ui::TextStyle::caption, ui::Shade::secondary, box));
    return box;
}

// Builds the widget laid over one list item: the picture at the left, with title, placement and
// date stacked beside it. A job without a thumbnail passes nullopt on, and the tile then paints
// its placeholder.
QWidget* jobRow(const CompositeJob& job, std::optional<QImage> thumbnail, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(6, 2, 6, 2);
    auto* tile = new PreviewTile(QSize(50, 50), box);
    tile->setImage(std::move(thumbnail));
    row->addWidget(tile);
    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    text->addWidget(ui::styledLabel(job.templateTitle, std::nullopt, ui::Shade::primary, box));
    auto* placement = new QHBoxLayout;
    placement->setSpacing(12);
    placement->addWidget(
        symbolCaption(u"arrow.up.left.and.arrow.down.right", SavedJobsList::scaleText(job.adjustment), box));
    placement->addWidget(
        symbolCaption(u"arrow.up.and.down.and.arrow.left.and.right", SavedJobsList::offsetText(job.adjustment), box));
    placement->addStretch(1);
    text->addLayout(placement);
    text->addWidget(
        ui::styledLabel(SavedJobsList::dateText(job.modifiedAt), ui::TextStyle::caption2, ui::Shade::tertiary, box));
    row->addLayout(text, 1);
    // Clicks belong to the list item under the row.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    return box;
}

} // namespace

SavedJobsView::SavedJobsView(JobStore store, QWidget* parent)
    : QWidget(parent)
    , m_jobs(new SavedJobsList(std::move(store), this))
    , m_stack(new QStackedWidget(this))
    , m_status(new QLabel(this))
{
    m_status->setObjectName(QStringLiteral("statusLabel"));
    // The stock question, which setConfirmDelete() can replace. Cancel is the default button, so a
    // stray Return deletes nothing, and plain text keeps markup characters in a template title
    // from being formatted. Escape counts as Cancel and gives false.
    m_confirm = [this](const QString& title, const QString& text) {
        QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Cancel, this);
        QPushButton* remove = box.addButton(tr("Delete"), QMessageBox::DestructiveRole);
        box.setDefaultButton(QMessageBox::Cancel);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return box.clickedButton() == remove;
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // An empty text hides the line, so it takes no room until deleteRows() has an error to report.
    ui::showStatus(m_status, {}, true);
    layout->addWidget(m_status);
    layout->addWidget(m_stack, 1);
    EmptyStateView::Texts empty;
    empty.symbol = u"doc.text.magnifyingglass";
    empty.title = tr("No Saved Jobs");
    empty.hint = tr("Save a job from the template compositing view\nto recall adjustments later.");
    m_empty = new EmptyStateView(empty, m_stack);
    m_empty->setObjectName(QStringLiteral("emptyState"));
    m_list = new QListWidget(m_stack);
    m_list->setObjectName(QStringLiteral("list"));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // Lets eventFilter() see the list's key presses before the list handles them itself.
    m_list->installEventFilter(this);
    // The first widget added to a stack becomes the current one, so the empty state shows until
    // rebuild() picks a page.
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_list);

    connect(m_jobs, &SavedJobsList::jobsChanged, this, &SavedJobsView::rebuild);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // Ctrl and Shift clicks only extend the selection (to delete several at once).
        if (QApplication::keyboardModifiers() & (Qt::ControlModifier | Qt::ShiftModifier))
            return;
        // The row doubles as the job index; the bounds check covers a list and a job store that
        // differ in length for a moment.
        const int row = m_list->row(item);
        if (row >= 0 && row < int(m_jobs->jobs().size()))
            emit jobChosen(m_jobs->jobs()[size_t(row)]);
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // A right click on an unselected row makes it the sole selection; on a selected row it
        // keeps the whole selection, so several jobs can be deleted from the menu.
        if (QListWidgetItem* item = m_list->itemAt(at); item && !item->isSelected()) {
            m_list->clearSelection();
            item->setSelected(true);
        }
        const QList<int> rows = selectedRows();
        if (rows.isEmpty())
            return;
        QMenu menu(this);
        QAction* remove = menu.addAction(ui::symbolIcon(u"trash", menu), tr("Delete"));
        // The position is in viewport coordinates, so the viewport maps it. A dismissed menu
        // returns null, which never equals `remove`.
        if (menu.exec(m_list->viewport()->mapToGlobal(at)) == remove)
            deleteRows(rows);
    });
}

bool SavedJobsView::showsEmptyState() const
{
    return m_stack->currentWidget() == m_empty;
}

void SavedJobsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs after the base class handler; the rows themselves change in rebuild(), once jobsChanged
    // arrives.
    m_jobs->reload();
}

bool SavedJobsView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // With nothing selected the key is not consumed here and goes on to the list.
        if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && !selectedRows().isEmpty()) {
            deleteRows(selectedRows());
            return true;
        }
        // Return opens the current job, as a click does.
        const int current = m_list->currentRow();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && current >= 0 && current < int(m_jobs->jobs().size())) {
            emit jobChosen(m_jobs->jobs()[size_t(current)]);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QList<int> SavedJobsView::selectedRows() const
{
    QList<int> rows;
    for (const QListWidgetItem* item : m_list->selectedItems())
        rows << m_list->row(item);
    // selectedItems() promises no row order: rows picked as 4, then 1 come out as 1, 4.
    std::ranges::sort(rows);
    return rows;
}

// Drops rows outside the job list, asks, then removes. False means that nothing was tried: no
// valid row, no confirm function, or a refusal. True means that the removal was attempted; a
// failure shows in the status line, not in the return value.
bool SavedJobsView::deleteRows(const QList<int>& rows)
{
    const auto& jobs = m_jobs->jobs();
    QList<int> valid;
    for (const int row : rows) {
        if (row >= 0 && row < int(jobs.size()))
            valid << row;
    }
    if (valid.isEmpty())
        return false;
    // The wording follows the valid rows, not the ones passed in: with 5 jobs, rows 2 and 7 leave
    // just row 2, so the singular text with that job's title is used. Both texts are built before
    // remove(), while the indices still match the jobs.
    const QString title = valid.size() == 1 ? tr("Delete Job?") : tr("Delete %1 Jobs?").arg(valid.size());
    const QString text = valid.size() == 1
        ? tr("The job \u201c%1\u201d will be deleted with its photo and subject. This cannot be undone.")
              .arg(jobs[size_t(valid.front())].templateTitle)
        : tr("%1 jobs will be deleted with their photos and subjects. This cannot be undone.").arg(valid.size());
    if (!m_confirm || !m_confirm(title, text))
        return false;
    const auto removed = m_jobs->remove(valid);
    // Success passes an empty text, which also clears an error left by an earlier attempt.
    ui::showStatus(m_status, removed ? QString() : QStringLiteral("Error: ") + removed.error(), bool(removed));
    return true;
}

// Makes all rows anew instead of patching them, so selection and current row are lost with the old
// items.
void SavedJobsView::rebuild()
{
    m_list->clear();
    for (const CompositeJob& job : m_jobs->jobs()) {
        auto* item = new QListWidgetItem(m_list);
        QWidget* row = jobRow(job, m_jobs->thumbnail(job.id), m_list);
        // An item does not take its height from the widget set on it; without this hint the rows
        // would be sized as empty text lines.
        item->setSizeHint(row->sizeHint());
        // The row is drawn by its widget; a screen reader hears the item.
        item->setData(Qt::AccessibleTextRole, job.templateTitle);
        item->setData(Qt::AccessibleDescriptionRole,
            QStringList{SavedJobsList::scaleText(job.adjustment), SavedJobsList::offsetText(job.adjustment),
                SavedJobsList::dateText(job.modifiedAt)}
                .join(QStringLiteral(", ")));
        m_list->setItemWidget(item, row);
    }
    // The cast gives both branches of the conditional a common pointer type.
    m_stack->setCurrentWidget(m_jobs->jobs().empty() ? static_cast<QWidget*>(m_empty) : m_list);
}
