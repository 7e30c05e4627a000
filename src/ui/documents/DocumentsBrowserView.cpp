/*
 * Shows a folder tree that is read on a worker thread and brought up to date by full reloads.
 * reload() starts a load, apply() swaps in its result, addRows() builds the rows and the two id
 * lookups, and loadThumbnails() then fills in the pictures. Clicks and buttons carry an id that
 * find() turns back into an entry, because entry pointers die with the next apply(). m_generation
 * ties each load and thumbnail job to the tree it was started for, and results with an older
 * number are dropped. Workers get copies; widgets and members are touched on the GUI thread alone.
 */
#include "ui/documents/DocumentsBrowserView.h"

#include "documents/DocumentsLoader.h"
#include "foundation/FileKinds.h"
#include "foundation/Formatting.h"
#include "foundation/Paths.h"
#include "foundation/PlatformImage.h"
#include "presentation/ThemeManager.h"
#include "ui/common/FileReveal.h"
#include "ui/common/Icons.h"
#include "ui/common/PlainLabel.h"
#include "ui/common/ThemePalette.h"
#include "ui/documents/DocumentsDetailSheet.h"
#include "ui/logs/LogViewerView.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

/// Places a row's button (a folder's delete) in the middle of its cell. The standard
/// delegate gives a widget the cell's text box, which in an empty column sits off the row.
class RowButtonDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // boundedTo() keeps the button inside a cell smaller than its size hint: a 30 by 30 hint
        // in a 40 by 24 cell becomes 30 by 24, with 5 left free on either side.
        editor->setGeometry(QStyle::alignedRect(
            option.direction, Qt::AlignCenter, editor->sizeHint().boundedTo(option.rect.size()), option.rect));
    }
};

// Column 0 of each row holds its entry's id under this role; clicks and the context menu read it
// back from there, whichever column was hit.
constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kThumbnailSide = 36;

QWidget* emptyState(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setSpacing(16);
    column->addStretch();
    auto* icon = new QLabel(box);
    ui::showSymbol(*icon, u"doc", 64, QPalette::PlaceholderText);
    icon->setAlignment(Qt::AlignCenter);
    auto* title = new QLabel(QObject::tr("Documents Folder Empty"), box);
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.25);
    title->setFont(font);
    auto* subtitle = new QLabel(QObject::tr("No files or folders in the app's Documents directory."), box);
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setWordWrap(true);
    ui::followTextColor(*subtitle, &ThemePalette::tertiaryText);
    column->addWidget(icon);
    column->addWidget(title);
    column->addWidget(subtitle);
    column->addStretch();
    return box;
}

} // namespace

DocumentsBrowserView::DocumentsBrowserView(QString root, QWidget* parent)
    : QWidget(parent)
    , m_root(root.isEmpty() ? Paths::documentsDirectory() : std::move(root))
    , m_stack(new QStackedWidget(this))
    , m_header(new QLabel(this))
    , m_tree(new QTreeWidget(this))
{
    m_tree->setObjectName(QStringLiteral("tree"));
    m_header->setObjectName(QStringLiteral("fileCount"));
    // Cancel is the default button, so pressing Enter in a freshly opened box deletes nothing.
    // Escape gives false as well, since only the destructive button counts as a yes.
    m_confirm = [this](const QString& title, const QString& text, const QString& button) {
        QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, this);
        // The text contains file names, which may look like markup: plain text shows them
        // literally instead of letting Qt detect rich text.
        box.setTextFormat(Qt::PlainText);
        QPushButton* destroy = box.addButton(button, QMessageBox::DestructiveRole);
        box.setDefaultButton(box.addButton(QMessageBox::Cancel));
        box.exec();
        return box.clickedButton() == destroy;
    };
    m_report = [this](const QString& text) {
        QMessageBox box(QMessageBox::Warning, tr("Delete Failed"), text, QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    m_refuse = [this](const QString& text) {
        QMessageBox box(QMessageBox::Information, tr("In Use"), text, QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    m_empty = emptyState(m_stack);
    auto* list = new QWidget(m_stack);
    auto* column = new QVBoxLayout(list);
    column->addWidget(m_header);
    column->addWidget(m_tree, 1);
    // The order fixes the page numbers that apply() uses: 0 is the empty page, 1 the list. The
    // first page added also becomes the current one, so the empty page shows until a load has
    // arrived.
    m_stack->addWidget(m_empty);
    m_stack->addWidget(list);

    m_tree->setColumnCount(3);
    m_tree->setHeaderHidden(true);
    m_tree->setIconSize(QSize(kThumbnailSide, kThumbnailSide));
    // Spare width goes to column 0 only; a stretching last section would widen the button column
    // instead.
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_tree->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    // Column 2 is where addRows() puts the folder buttons, so the delegate and setItemWidget()
    // must name the same column.
    m_tree->setItemDelegateForColumn(2, new RowButtonDelegate(m_tree));
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QTreeWidget::customContextMenuRequested, this, &DocumentsBrowserView::showContextMenu);
    // Column 2 is left out so that a click just beside a folder's delete button does not fold or
    // unfold the row.
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
        const DocumentsEntry* entry = find(item->data(0, kIdRole).toUuid());
        if (!entry || column == 2)
            return;
        if (entry->isDirectory)
            item->setExpanded(!item->isExpanded());
        else
            openFile(entry->id);
    });
}

// Also true before the first load has arrived: wait for `loaded` before taking it to mean an empty
// folder.
bool DocumentsBrowserView::showsEmptyState() const
{
    return m_stack->currentWidget() == m_empty;
}

QString DocumentsBrowserView::headerText(int files)
{
    return QStringLiteral("%1 file%2").arg(files).arg(files == 1 ? QString() : QStringLiteral("s"));
}

QString DocumentsBrowserView::itemsText(int items)
{
    return QStringLiteral("%1 item%2").arg(items).arg(items == 1 ? QString() : QStringLiteral("s"));
}

void DocumentsBrowserView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    reload();
}

// Calls may overlap. Two in a row get the numbers 1 and 2; when load 1 ends, 1 no longer matches
// m_generation and its result is dropped without `loaded`, whichever of the two finishes first.
void DocumentsBrowserView::reload()
{
    const quint64 generation = ++m_generation;
    auto* watcher = new QFutureWatcher<std::vector<DocumentsEntry>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_generation)
            return; // a newer load is on its way
        apply(watcher->result());
        emit loaded();
    });
    // A copy, so that the worker does not reach into the view, which may be gone before the read
    // ends.
    const QString root = m_root;
    // Sessions, queues and jobs can hold thousands of files: never read them on the GUI thread.
    watcher->setFuture(QtConcurrent::run([root] { return DocumentsLoader::loadContents(root); }));
}

// Runs on the GUI thread in one go. The lookups are emptied first because they point into the old
// entries and the old rows, both of which are destroyed here. The thumbnails come last, as they
// need m_flatFiles and the new rows.
void DocumentsBrowserView::apply(std::vector<DocumentsEntry> entries)
{
    m_rows.clear();
    m_byId.clear();
    m_entries = std::move(entries);
    m_flatFiles = DocumentsLoader::flatFiles(m_entries);
    m_tree->clear();
    m_header->setText(headerText(int(m_flatFiles.size())));
    addRows(nullptr, m_entries);
    m_stack->setCurrentIndex(m_entries.empty() ? 0 : 1);
    loadThumbnails();
}

// Calls itself for each folder; a null parent means the top level. m_byId keeps the address of
// each element, so `entries` must be m_entries or a child list inside it, and those vectors must
// not change until the next apply().
void DocumentsBrowserView::addRows(QTreeWidgetItem* parent, const std::vector<DocumentsEntry>& entries)
{
    for (const DocumentsEntry& entry : entries) {
        // Creating the item with its parent puts it into the tree at once. setItemWidget() below
        // relies on that, since it finds the cell through the item's place in the tree.
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
        item->setData(0, kIdRole, entry.id);
        m_rows.insert(entry.id, item);
        m_byId.insert(entry.id, &entry);
        item->setText(0, entry.name);
        if (entry.isDirectory) {
            item->setIcon(0, ui::symbolIcon(u"folder.fill", *m_tree));
            // Counts direct children only: a folder holding one subfolder with three files says "1
            // item", whereas the header counts files from the flattened list.
            item->setText(1, itemsText(int(entry.children.size())));
            auto* trash = new QToolButton(m_tree);
            trash->setAutoRaise(true);
            trash->setIcon(ui::symbolIcon(u"trash", &ThemePalette::errorText));
            trash->setToolTip(tr("Delete Folder"));
            trash->setAccessibleName(tr("Delete Folder %1").arg(entry.name));
            // The button keeps the id, not the entry, so a late click is looked up again and does
            // nothing if the entry has gone.
            const QUuid id = entry.id;
            connect(trash, &QToolButton::clicked, this, [this, id] { requestDelete(id); });
            m_tree->setItemWidget(item, 2, trash);
            addRows(item, entry.children);
        } else {
            item->setIcon(0, ui::symbolIcon(FileKinds::fileIcon(entry.path), *m_tree));
            // An unknown size and a size of zero both leave the column blank.
            if (entry.fileSize && *entry.fileSize > 0)
                item->setText(1, formattedBytes(*entry.fileSize));
        }
    }
}

// Starts one job for all pictures of the current tree. It must run after apply() has set
// m_flatFiles, and it takes over the generation of that load, so a later reload() silences its
// results even before the job is cancelled.
void DocumentsBrowserView::loadThumbnails()
{
    if (m_thumbnails)
        m_thumbnails->cancel(); // the rows it was for are gone
    std::vector<std::pair<QUuid, QString>> images;
    for (const DocumentsEntry& entry : m_flatFiles) {
        if (FileKinds::isImageFile(entry.path))
            images.emplace_back(entry.id, entry.path);
    }
    if (images.empty())
        return;
    const quint64 generation = m_generation;
    using Thumb = std::pair<QUuid, QImage>;
    auto* watcher = new QFutureWatcher<Thumb>(this);
    m_thumbnails = watcher;
    connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
    // Each picture shows as soon as it is made, in its own row.
    connect(watcher, &QFutureWatcherBase::resultsReadyAt, this, [this, watcher, generation](int begin, int end) {
        if (generation != m_generation)
            return;
        // The range excludes `end`. QPixmap belongs to the GUI thread, so the worker delivers a
        // QImage and the conversion happens here.
        for (int i = begin; i < end; ++i) {
            const Thumb thumb = watcher->resultAt(i);
            if (QTreeWidgetItem* row = m_rows.value(thumb.first))
                row->setIcon(0, QIcon(QPixmap::fromImage(thumb.second)));
        }
    });
    // Files that cannot be opened or decoded add no result, so result numbers do not follow the
    // list: if the second of three pictures fails, results 0 and 1 belong to the first and third.
    // That is why each result carries its id.
    watcher->setFuture(QtConcurrent::run([images](QPromise<Thumb>& promise) {
        for (const auto& [id, path] : images) {
            // Cancelling takes effect between files; a picture already being read is finished
            // first.
            if (promise.isCanceled())
                return;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            // Asks for 72, twice the icon side of 36, which leaves enough detail for a display
            // scaled by two.
            if (auto image = PlatformImage::thumbnail(file.readAll(), kThumbnailSide * 2))
                promise.addResult(Thumb{id, std::move(*image)});
        }
    }));
}

// Null for an unknown id. The pointer is good only until the next apply(), so copy what is needed
// before anything that runs an event loop.
const DocumentsEntry* DocumentsBrowserView::find(const QUuid& id) const
{
    return m_byId.value(id);
}

void DocumentsBrowserView::openFile(const QUuid& id)
{
    const DocumentsEntry* entry = find(id);
    if (!entry || entry->isDirectory)
        return;
    if (FileKinds::pathExtension(entry->path) == QLatin1String("log")) {
        // At most one log sheet is open. The guarded pointer is null if the last one has closed
        // itself, and deleting null does nothing.
        delete m_logSheet;
        auto* sheet = new QDialog(this);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowTitle(tr("Logs"));
        sheet->resize(860, 640);
        auto* column = new QVBoxLayout(sheet);
        column->addWidget(new LogViewerView(entry->path, sheet), 1);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, sheet);
        buttons->button(QDialogButtonBox::Ok)->setText(tr("Done"));
        connect(buttons, &QDialogButtonBox::accepted, sheet, &QDialog::accept);
        column->addWidget(buttons);
        m_logSheet = sheet;
        m_logSheet->setObjectName(QStringLiteral("logViewerSheet"));
        sheet->open();
        return;
    }
    // The sheet pages by position, so the id is turned into an index into m_flatFiles. The sheet
    // gets its own copy of that list, and a reload behind it does not shift its pages.
    const auto it = std::ranges::find(m_flatFiles, id, &DocumentsEntry::id);
    if (it == m_flatFiles.end())
        return;
    delete m_detail;
    m_detail = new DocumentsDetailSheet(m_flatFiles, int(it - m_flatFiles.begin()), this);
    m_detail->setObjectName(QStringLiteral("detailSheet"));
    m_detail->setAttribute(Qt::WA_DeleteOnClose);
    m_detail->open();
}

void DocumentsBrowserView::requestDelete(const QUuid& id)
{
    const DocumentsEntry* found = find(id);
    if (!found)
        return;
    // A copy, because the message boxes run an event loop in which a reload can finish and destroy
    // what `found` points to.
    const DocumentsEntry entry = *found;
    if (m_guard) {
        if (const auto refusal = m_guard().refusal(entry.path, entry.name)) {
            m_refuse(*refusal);
            return;
        }
    }
    bool confirmed = false;
    if (entry.isDirectory) {
        const int count = int(entry.children.size());
        // Both values go into one arg() call, so a name that itself contains "%2" is not filled in
        // a second time.
        confirmed = m_confirm(tr("Delete Folder?"),
            QStringLiteral("Delete \"%1\" and all %2 inside? This cannot be undone.").arg(entry.name, itemsText(count)),
            tr("Delete Folder"));
    } else {
        confirmed = m_confirm(
            tr("Delete File?"), QStringLiteral("Delete \"%1\"? This cannot be undone.").arg(entry.name), tr("Delete"));
    }
    if (!confirmed)
        return;
    // A folder of sessions can hold tens of thousands of files: delete on a worker.
    ++m_deleting;
    m_tree->setEnabled(false);
    auto* watcher = new QFutureWatcher<std::expected<void, QString>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        if (--m_deleting == 0)
            m_tree->setEnabled(true);
        // The reload follows a failure too, so the rows show what is really left on disk. With the
        // default box it waits until the message has been closed.
        if (const auto deleted = watcher->result(); !deleted)
            m_report(deleted.error());
        reload();
    });
    watcher->setFuture(QtConcurrent::run([entry] { return DocumentsLoader::deleteEntry(entry); }));
}

// Files only; folders have their button in column 2. The position is in viewport coordinates,
// which itemAt() expects and which are mapped to the screen for the menu.
void DocumentsBrowserView::showContextMenu(const QPoint& position)
{
    QTreeWidgetItem* item = m_tree->itemAt(position);
    const DocumentsEntry* entry = item ? find(item->data(0, kIdRole).toUuid()) : nullptr;
    if (!entry || entry->isDirectory)
        return;
    // Copied for the same reason as in requestDelete(): the tree can be reloaded while the menu is
    // open, and `entry` would then dangle.
    const QUuid id = entry->id;
    const QString path = entry->path;
    QMenu menu(this);
    menu.addAction(ui::symbolIcon(u"magnifyingglass", menu), tr("Reveal in File Manager"), this,
        [this, path] { ui::revealInFileManager(this, {path}); });
    menu.addAction(ui::symbolIcon(u"trash", menu), tr("Delete"), this, [this, id] { requestDelete(id); });
    menu.exec(m_tree->viewport()->mapToGlobal(position));
}
