/*
 * Shows the photos of one folder and offers to delete them or send them back to an upload queue. A
 * load starts in reload(), builds the rows on a worker in prepare() and reaches the screen through
 * take(), which replaces the file items and the list's rows together; row n of the list is
 * therefore element n of m_items. Clicks, keys and menu entries arrive as row numbers and are
 * checked against m_items. Deleting and re-uploading wait for the answer to an alert, act on a
 * copy made when it was opened, and end with a new load.
 */
#include "ui/folders/FolderListView.h"

#include "presentation/QueueControls.h"
#include "presentation/ThemeColors.h"
#include "presentation/ThemeManager.h"
#include "ui/common/Divider.h"
#include "ui/common/FileReveal.h"
#include "ui/common/Icons.h"
#include "ui/common/TextStyles.h"
#include "ui/detail/PhotoFilePages.h"
#include "ui/detail/PhotoPagesSheet.h"
#include "ui/folders/Alerts.h"
#include "ui/folders/FileRowList.h"
#include "ui/folders/FolderWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

ui::FolderEmptyState* emptyStateFor(FolderListView::Kind kind, QWidget* parent)
{
    switch (kind) {
    case FolderListView::Kind::sessions:
        return new ui::FolderEmptyState(QStringLiteral("folder"), QStringLiteral("No Session Files"),
            QStringLiteral("Photos from active capture sessions will appear here."), parent);
    case FolderListView::Kind::doneUpload:
        return new ui::FolderEmptyState(QStringLiteral("tray.full"), QStringLiteral("No Completed Uploads"),
            QStringLiteral("Uploaded photos will appear here when \"Move to Done folder\" is enabled in Settings."),
            parent);
    case FolderListView::Kind::doneSftp: break;
    }
    return new ui::FolderEmptyState(QStringLiteral("tray.full"), QStringLiteral("No Completed SFTP Uploads"),
        QStringLiteral("Uploaded photos appear here once the SFTP queue finishes them."), parent);
}

} // namespace

// Some members are built from others: emptyStateFor() needs m_config, and the header and list need
// m_content as parent. They are initialised in the order the class declares them, so that order
// must keep the sources first.
FolderListView::FolderListView(Config config, QWidget* parent)
    : QWidget(parent)
    , m_config(std::move(config))
    , m_listing(new FolderListing(this, &FolderListView::prepare))
    , m_stack(new QStackedWidget(this))
    , m_empty(emptyStateFor(m_config.kind, this))
    , m_content(new QWidget(this))
    , m_header(new QLabel(m_content))
    , m_list(new FileRowList(m_content))
{
    m_empty->setObjectName(QStringLiteral("emptyState"));
    m_list->setObjectName(QStringLiteral("photoRows"));
    m_header->setFont(ui::textStyleFont(font(), ui::TextStyle::caption));
    m_header->setContentsMargins(16, 8, 16, 4);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(12);
    bar->setContentsMargins(16, 12, 16, 12);
    m_deleteAll = new QPushButton(QStringLiteral("Delete All"), m_content);
    // Session files cannot be sent back from here, so m_reuploadAll is left unset; styleButtons()
    // and barButtons() read that null as the sign of a single-button bar.
    if (m_config.kind == Kind::sessions) {
        m_deleteAll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        m_reuploadAll = new QPushButton(QStringLiteral("Re-upload All"), m_content);
        m_reuploadAll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        bar->addWidget(m_reuploadAll);
        connect(m_reuploadAll, &QPushButton::clicked, this, &FolderListView::requestReuploadAll);
    }
    bar->addWidget(m_deleteAll);
    connect(m_deleteAll, &QPushButton::clicked, this, &FolderListView::requestDeleteAll);
    connect(&ThemeManager::shared(), &ThemeManager::changed, this, &FolderListView::styleButtons);
    styleButtons();

    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    content->addWidget(m_header);
    content->addWidget(m_list, 1);
    content->addWidget(ui::divider(m_content));
    content->addLayout(bar);

    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_content);
    m_stack->addWidget(new QWidget(m_stack)); // nothing while the first load runs
    // Page 0 is the empty state and page 1 the list. Page 2 stays up until the first take(), so an
    // unread folder is not announced as empty.
    m_stack->setCurrentIndex(2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);

    connect(m_listing, &FolderListing::loaded, this, [this] {
        // The pointer form of any_cast gives null for another type or an empty value, and such a
        // result is ignored.
        if (auto* prepared = std::any_cast<Prepared>(&m_listing->prepared()))
            take(*prepared);
    });
    // openDetails() refuses this kind too, so both tests have to change together.
    if (m_config.kind != Kind::doneSftp)
        connect(m_list, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) { openDetails(i.row()); });
    connect(m_list, &FileRowList::menuRequested, this, &FolderListView::showMenu);
    connect(m_list, &FileRowList::deleteRequested, this, &FolderListView::requestDelete);
}

// Defaulted here, where PhotoFilePages is a complete type, as the unique_ptr m_pages needs to
// delete it.
FolderListView::~FolderListView() = default;

void FolderListView::styleButtons()
{
    // In this class ::palette() has to be written with its colons, since a plain palette() is
    // QWidget's.
    const AppTheme theme = ThemeManager::shared().current();
    // Text colours fill the buttons too: the theme's ground on them reads at 4.5:1.
    const QColor red = ::palette(theme).errorText;
    if (m_reuploadAll) {
        ui::styleBarButton(*m_reuploadAll, QStringLiteral("arrow.uturn.up.circle.fill"), ui::ButtonLook::filled,
            ::palette(theme).activeText);
        ui::styleBarButton(*m_deleteAll, QStringLiteral("trash.fill"), ui::ButtonLook::bordered, red);
    } else {
        ui::styleBarButton(*m_deleteAll, QStringLiteral("trash.fill"), ui::ButtonLook::filled, red);
    }
}

bool FolderListView::isShowingEmptyState() const
{
    return m_stack->currentWidget() == m_empty;
}

QString FolderListView::headerText() const
{
    return m_header->text();
}

QList<QPushButton*> FolderListView::barButtons() const
{
    QList<QPushButton*> buttons;
    if (m_reuploadAll)
        buttons << m_reuploadAll;
    buttons << m_deleteAll;
    return buttons;
}

void FolderListView::showEvent(QShowEvent* event)
{
    // Reads the folder again at each show, so files added or removed while the view was hidden are
    // picked up.
    QWidget::showEvent(event);
    reload();
}

void FolderListView::reload()
{
    // The folder is asked for at each load, so it may change between loads; without the callback
    // the load gets an empty path.
    m_listing->load(m_config.folder ? m_config.folder() : QString());
}

std::any FolderListView::prepare(std::vector<FolderFileItem>& items)
{
    // A done folder holds thousands: the rows and their index are made here, off the GUI thread.
    QList<FileRow> rows;
    rows.reserve(qsizetype(items.size()));
    for (const FolderFileItem& item : items)
        rows << FileRow{item.photoURL, item.filename, item.basecode, item.account, item.locationCode, std::nullopt};
    // The rows had to be copied out first, as the move here empties items. Both halves sit behind
    // shared pointers, so a copy of the std::any still refers to the same data for take() to swap.
    return Prepared{std::make_shared<std::vector<FolderFileItem>>(std::move(items)),
        std::make_shared<FileRowModel::Prepared>(FileRowModel::prepare(std::move(rows)))};
}

// Items go in before rows, so whatever the model's signals set off already sees the new m_items.
// Row numbers kept from before this call may no longer hold.
void FolderListView::take(Prepared& prepared)
{
    // Swapped, not copied: what the list held before is let go with the listing, on its worker.
    m_items.swap(*prepared.items);
    m_loaded = true;
    m_list->rows().setRows(*prepared.rows);
    m_header->setText(countedNoun(qint64(m_items.size()), QStringLiteral("item")));
    m_stack->setCurrentWidget(m_items.empty() ? static_cast<QWidget*>(m_empty) : m_content);
    emit reloaded();
}

void FolderListView::openDetails(int row)
{
    // m_pages set means a details sheet is still open, and a second click is then ignored.
    if (m_config.kind == Kind::doneSftp || row < 0 || row >= int(m_items.size()) || m_pages)
        return;
    QStringList paths;
    for (const FolderFileItem& item : m_items)
        paths << item.photoURL;
    m_pages = std::make_unique<PhotoFilePages>(
        paths, row, this, [](const QString& path, int, int) { return FolderPhotoInfo::forFile(path); });
    // Queued, so that m_pages is destroyed after the sheet has finished sending its signal and not
    // in the middle of it. Until then openDetails() still refuses a new sheet.
    connect(m_pages->sheet(), &QDialog::finished, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { m_pages.reset(); }, Qt::QueuedConnection);
    });
    m_pages->sheet()->open();
}

void FolderListView::revealInFileManager(int row)
{
    if (row >= 0 && row < int(m_items.size()))
        ui::revealInFileManager(this, {m_items[size_t(row)].photoURL});
}

// Goes on after a failure and gathers one line for each file that could not be deleted; an empty
// result means the loader reported none. afterDelete runs once at the end, whether or not there
// were problems.
QString FolderListView::deleteItems(const std::vector<FolderFileItem>& items)
{
    QStringList problems;
    for (const FolderFileItem& item : items) {
        if (const QString problem = FolderFileLoader::deleteFile(item); !problem.isEmpty())
            problems << problem;
    }
    if (m_config.afterDelete)
        m_config.afterDelete();
    return problems.join(QLatin1Char('\n'));
}

void FolderListView::reportProblems(const QString& problems)
{
    if (problems.isEmpty())
        return;
    ui::openAlert(this, QStringLiteral("Could Not Delete"),
        QStringLiteral("These files are still on disk:\n") + problems,
        {{QStringLiteral("OK"), QMessageBox::AcceptRole, {}}});
}

void FolderListView::requestDelete(int row)
{
    if (row < 0 || row >= int(m_items.size()))
        return;
    // A copy, since the answer comes later and a reload may by then have changed m_items.
    const FolderFileItem item = m_items[size_t(row)];
    // Asked when the user requests the deletion, before any alert offers it; without the callback
    // no photo counts as held.
    if (m_config.heldPhotos && m_config.heldPhotos().contains(item.photoURL)) {
        ui::openAlert(this, QStringLiteral("Photo in Use"),
            QStringLiteral("\"%1\" belongs to the capture session still running. Delete it there, or end the session "
                           "first.")
                .arg(item.filename),
            {{QStringLiteral("OK"), QMessageBox::AcceptRole, {}}}, QMessageBox::Information);
        return;
    }
    const bool sftp = m_config.kind == Kind::doneSftp;
    const QString title = sftp ? QStringLiteral("Delete file?") : QStringLiteral("Delete File?");
    const QString message = sftp ? QStringLiteral("Delete %1?").arg(item.filename)
                                 : QStringLiteral("Delete \"%1\"? This cannot be undone.").arg(item.filename);
    // The alert is a child of this view and goes with it, so the captured this is still valid when
    // the button is clicked.
    ui::openAlert(this, title, message,
        {{QStringLiteral("Delete"), QMessageBox::DestructiveRole,
             [this, item] {
                 const QString problems = deleteItems({item});
                 reload();
                 reportProblems(problems);
             }},
            {QStringLiteral("Cancel"), QMessageBox::RejectRole, {}}});
}

void FolderListView::requestDeleteAll()
{
    const QSet<QString> held = m_config.heldPhotos ? m_config.heldPhotos() : QSet<QString>();
    std::vector<FolderFileItem> doomed;
    // Held photos are left out without an alert, unlike in requestDelete(), where the one photo
    // asked for is refused.
    for (const FolderFileItem& item : m_items) {
        if (!held.contains(item.photoURL))
            doomed.push_back(item);
    }
    // With ten files of which three are held, doomed has seven, so n is 7 and kept is 3.
    const qint64 kept = qint64(m_items.size() - doomed.size());
    const qint64 n = qint64(doomed.size());
    QString title;
    QString message;
    switch (m_config.kind) {
    case Kind::sessions:
        title = QStringLiteral("Delete All Session Files?");
        message = QStringLiteral("This will permanently delete %1 from the Sessions folder. This cannot be undone.")
                      .arg(countedNoun(n, QStringLiteral("file")));
        if (kept > 0)
            message += QStringLiteral(" The %1 of the session still running will be kept.")
                           .arg(countedNoun(kept, QStringLiteral("photo")));
        break;
    case Kind::doneUpload:
        title = QStringLiteral("Delete All?");
        message = QStringLiteral("Delete all %1 from Done? This cannot be undone.")
                      .arg(countedNoun(n, QStringLiteral("file")));
        break;
    case Kind::doneSftp:
        title = QStringLiteral("Delete all %1?").arg(countedNoun(n, QStringLiteral("item")));
        message = QStringLiteral("Delete all %1 from Done? This cannot be undone.")
                      .arg(countedNoun(n, QStringLiteral("file")));
        break;
    }
    ui::openAlert(this, title, message,
        {{QStringLiteral("Delete All"), QMessageBox::DestructiveRole,
             [this, doomed] {
                 // doomed was captured by value, so the files counted in the message are the ones
                 // deleted, even if the folder has been reloaded since.
                 const QString problems = deleteItems(doomed);
                 reload();
                 reportProblems(problems);
             }},
            {QStringLiteral("Cancel"), QMessageBox::RejectRole, {}}});
}

void FolderListView::requestReupload(int row)
{
    // The callback is checked here and not again in the button's action, which relies on the
    // configuration staying as it is.
    if (!m_config.reupload || row < 0 || row >= int(m_items.size()))
        return;
    const FolderFileItem item = m_items[size_t(row)];
    const bool sftp = m_config.kind == Kind::doneSftp;
    ui::openAlert(this, sftp ? QStringLiteral("Re-upload file?") : QStringLiteral("Re-upload File?"),
        QStringLiteral("Move \"%1\" back to the %2 queue?")
            .arg(item.filename, sftp ? QStringLiteral("SFTP upload") : QStringLiteral("upload")),
        {{QStringLiteral("Re-upload"), QMessageBox::AcceptRole,
             [this, item] {
                 const bool moved = m_config.reupload(item.photoURL);
                 reload();
                 if (!moved)
                     ui::openAlert(this, QStringLiteral("Could Not Re-upload"),
                         QStringLiteral("\"%1\" stays in Done: a file of that name is already queued, or it could "
                                        "not be moved.")
                             .arg(item.filename),
                         {{QStringLiteral("OK"), QMessageBox::AcceptRole, {}}});
             }},
            {QStringLiteral("Cancel"), QMessageBox::RejectRole, {}}},
        QMessageBox::Question);
}

void FolderListView::requestReuploadAll()
{
    if (!m_config.reupload)
        return;
    // The whole list is copied at the moment of asking; photos that arrive while the alert is open
    // stay in Done.
    const std::vector<FolderFileItem> items = m_items;
    const qint64 n = qint64(items.size());
    const bool sftp = m_config.kind == Kind::doneSftp;
    const QString title = sftp ? QStringLiteral("Re-upload all %1?").arg(countedNoun(n, QStringLiteral("item")))
                               : QStringLiteral("Re-upload All?");
    const QString message = sftp
        ? QStringLiteral("Move all done items back into the SFTP queue.")
        : QStringLiteral("Move all %1 back to the upload queue?").arg(countedNoun(n, QStringLiteral("file")));
    ui::openAlert(this, title, message,
        {{QStringLiteral("Re-upload All"), QMessageBox::AcceptRole,
             [this, items] {
                 QStringList stayed;
                 for (const FolderFileItem& item : items) {
                     // One refusal does not stop the rest. With five items and two refused, three
                     // move and the alert lists two names.
                     if (!m_config.reupload(item.photoURL))
                         stayed << item.filename;
                 }
                 reload();
                 if (!stayed.isEmpty())
                     ui::openAlert(this, QStringLiteral("Could Not Re-upload"),
                         QStringLiteral("These stay in Done (a file of the same name is queued, or a move "
                                        "failed):\n")
                             + stayed.join(QLatin1Char('\n')),
                         {{QStringLiteral("OK"), QMessageBox::AcceptRole, {}}});
             }},
            {QStringLiteral("Cancel"), QMessageBox::RejectRole, {}}},
        QMessageBox::Question);
}

// Searches from the front by path, which takes time in proportion to the list; the third item
// gives 2, a path no longer listed gives nothing.
std::optional<int> FolderListView::rowOf(const QString& photoPath) const
{
    const auto it = std::ranges::find(m_items, photoPath, &FolderFileItem::photoURL);
    return it == m_items.end() ? std::nullopt : std::optional(int(it - m_items.begin()));
}

void FolderListView::showMenu(int row, const QPoint& globalPos)
{
    if (row < 0 || row >= int(m_items.size()))
        return;
    // The rows may move while the menu is open (a reload): each action finds
    // the photo the menu was opened for, and does nothing once it is gone.
    const QString photo = m_items[size_t(row)].photoURL;
    // Turns a member function that takes a row into a menu action that looks the row up at the
    // click. Opened on row 5, with two earlier rows gone since, it calls the action with 3.
    const auto onPhoto = [this, photo](void (FolderListView::*action)(int)) {
        return [this, photo, action] {
            if (const auto now = rowOf(photo))
                (this->*action)(*now);
        };
    };
    // On the heap because popup() returns at once; closing the menu deletes it.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (m_config.reupload)
        menu->addAction(ui::symbolIcon(u"arrow.uturn.up", *menu), QStringLiteral("Re-upload"), this,
            onPhoto(&FolderListView::requestReupload));
    if (m_config.kind != Kind::doneSftp)
        menu->addAction(ui::symbolIcon(u"info.circle", *menu), QStringLiteral("View Details"), this,
            onPhoto(&FolderListView::openDetails));
    menu->addAction(ui::symbolIcon(u"magnifyingglass", *menu), QStringLiteral("Show in File Manager"), this,
        onPhoto(&FolderListView::revealInFileManager));
    menu->addAction(
        ui::symbolIcon(u"trash", *menu), QStringLiteral("Delete"), this, onPhoto(&FolderListView::requestDelete));
    menu->popup(globalPos);
}
