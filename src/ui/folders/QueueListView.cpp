/*
 * Shows an upload queue as counters, photo rows and control buttons, and passes the user's actions
 * on to a QueueSource. Data flows one way: the source's changed signal leads to update(), which
 * copies the entries and redraws everything from that copy. A timer asks the source to refresh
 * while the list is on screen and no details sheet is open. Rows are only positions in the latest
 * copy, so whatever waits for the user (a menu, an alert, a prompt) remembers the photo's id and
 * looks it up again when it acts.
 */
#include "ui/folders/QueueListView.h"

#include "media/folders/FolderFiles.h"
#include "presentation/ThemeManager.h"
#include "ui/common/Divider.h"
#include "ui/common/FileReveal.h"
#include "ui/common/Icons.h"
#include "ui/common/PlainLabel.h"
#include "ui/common/ThemePalette.h"
#include "ui/detail/PhotoFilePages.h"
#include "ui/detail/PhotoPagesSheet.h"
#include "ui/folders/Alerts.h"
#include "ui/folders/FileRowList.h"
#include "ui/folders/FolderWidgets.h"
#include "ui/folders/ReassignPrompt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

QueueListView::QueueListView(QueueSource& source, QWidget* parent)
    : QWidget(parent)
    , m_source(source)
    , m_stopped(ui::plainLabel({}, this))
    , m_stack(new QStackedWidget(this))
    , m_empty(nullptr)
    , m_list(new FileRowList(this))
    , m_controls(new QHBoxLayout)
{
    const bool http = source.kind() == QueueKind::http;
    m_empty = http ? new ui::FolderEmptyState(QStringLiteral("tray"), QStringLiteral("No Pending Uploads"),
                  QStringLiteral("Photos will appear here after completing a capture session."), this)
                   : new ui::FolderEmptyState(QStringLiteral("tray"), QStringLiteral("No SFTP Items"),
                       QStringLiteral("Photos will appear here when SFTP is enabled and the capture flow publishes "
                                      "files."),
                       this);

    m_empty->setObjectName(QStringLiteral("emptyState"));
    m_list->setObjectName(QStringLiteral("photoRows"));

    auto* summary = new QHBoxLayout;
    summary->setSpacing(16);
    summary->setContentsMargins(16, 8, 16, 8);
    // The order matters: update() fills the badges by position, from 0 for Pending to 3 for
    // Failed.
    for (const char* label : {"Pending", "Uploading", "Done", "Failed"}) {
        auto* badge = new ui::CountBadge(QString::fromLatin1(label), this);
        badge->setObjectName(QStringLiteral("queueBadge") + QString::fromLatin1(label));
        m_badges << badge;
        summary->addWidget(badge);
    }

    m_stopped->setObjectName(QStringLiteral("queueStopped"));
    m_stopped->setWordWrap(true);
    m_stopped->setContentsMargins(16, 0, 16, 8);
    ui::followTextColor(*m_stopped, &ThemePalette::errorText);
    m_stopped->hide();

    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_list);
    m_controls->setSpacing(12);
    m_controls->setContentsMargins(16, 12, 16, 12);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(summary);
    layout->addWidget(m_stopped);
    layout->addWidget(m_stack, 1);
    layout->addWidget(ui::divider(this));
    layout->addLayout(m_controls);

    m_refreshTimer.setInterval(kRefreshInterval);
    // The timer is only set up here; showEvent() and sheetClosed() start it.
    connect(&m_refreshTimer, &QTimer::timeout, &m_source, &QueueSource::refresh);
    connect(&m_source, &QueueSource::changed, this, &QueueListView::update);
    // rebuildControls() skips an unchanged set of controls, so the buttons are recoloured here.
    // Button i belongs to control i of m_shownControls, and both lists must stay the same length.
    connect(&ThemeManager::shared(), &ThemeManager::changed, this, [this] {
        for (qsizetype i = 0; i < m_buttons.size(); ++i) {
            const QueueControl& c = m_shownControls[i];
            ui::styleBarButton(*m_buttons[i], c.symbol, c.filled ? ui::ButtonLook::filled : ui::ButtonLook::bordered,
                ui::tintColor(c.tint));
        }
    });
    connect(m_list, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) { openDetails(index.row()); });
    connect(m_list, &FileRowList::menuRequested, this, &QueueListView::showMenu);
    connect(m_list, &FileRowList::deleteRequested, this, &QueueListView::requestDelete);
    // Fills the view from the source at once, so it is complete before it is first shown.
    update();
}

QueueListView::~QueueListView() = default;

QString QueueListView::kindWord() const
{
    return m_source.kind() == QueueKind::http ? QStringLiteral("uploads") : QStringLiteral("SFTP");
}

bool QueueListView::isShowingEmptyState() const
{
    return m_stack->currentWidget() == m_empty;
}

// Rebuilds the content from the source; despite its name it is not QWidget::update(). Row n of the
// list is m_entries[n], a match the row-based methods rely on, so the entries and the rows are
// replaced together here.
void QueueListView::update()
{
    m_entries = m_source.entries();
    m_badges[0]->setCount(m_source.pendingCount());
    m_badges[1]->setCount(m_source.uploadingCount());
    m_badges[2]->setCount(m_source.doneOnDiskCount());
    m_badges[3]->setCount(m_source.failedCount());
    // The Failed badge takes up space only when there is something to report, while the other
    // three stay even at 0.
    m_badges[3]->setVisible(m_source.failedCount() > 0);
    const QString stopped = m_source.stopReason();
    m_stopped->setText(stopped);
    m_stopped->setVisible(!stopped.isEmpty());

    QList<FileRow> rows;
    rows.reserve(m_entries.size());
    for (const QueueEntry& e : m_entries) {
        rows << FileRow{e.path, e.filename, e.code, e.account, e.location,
            queueRowStatus(m_source.kind(), e.state, e.error, e.bytesUploaded, e.totalBytes)};
    }
    m_list->rows().setRows(std::move(rows));
    // The cast gives both branches a common type, as the two widgets are of different classes.
    m_stack->setCurrentWidget(m_entries.isEmpty() ? static_cast<QWidget*>(m_empty) : m_list);
    rebuildControls();
}

void QueueListView::rebuildControls()
{
    const QList<QueueControl> controls = queueControls(
        m_source.kind(), m_source.state(), m_source.isScanning(), m_source.failedCount(), m_source.completedCount());
    // Keeping the buttons when nothing changed spares them from being replaced on each refresh,
    // which would lose keyboard focus or a press in progress.
    if (controls == m_shownControls && !m_buttons.isEmpty())
        return;
    m_shownControls = controls;
    // Deleting a widget also takes it out of its layout, so m_controls needs no clearing of its
    // own.
    qDeleteAll(m_buttons);
    m_buttons.clear();
    for (const QueueControl& control : controls) {
        QPushButton* button = ui::barButton(control.title, control.symbol,
            control.filled ? ui::ButtonLook::filled : ui::ButtonLook::bordered, ui::tintColor(control.tint), this);
        button->setObjectName(QStringLiteral("queueControl"));
        button->setSizePolicy(control.stretches ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
        // The action is captured by value, because control refers into a list that ends with this
        // method.
        connect(button, &QPushButton::clicked, this, [this, action = control.action] {
            switch (action) {
            case QueueControl::Action::start: m_source.start(); break;
            case QueueControl::Action::pause: m_source.pause(); break;
            case QueueControl::Action::resume: m_source.resume(); break;
            case QueueControl::Action::retry: m_source.retryFailed(); break;
            case QueueControl::Action::clearDone: m_source.clearCompleted(); break;
            }
            // Some moves change nothing the queue announces (a start with nothing queued).
            update();
        });
        m_controls->addWidget(button);
        m_buttons << button;
    }
}

void QueueListView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The details sheet keeps refreshing paused even if the view is hidden and shown again under
    // it; sheetClosed() takes it up again.
    if (m_pages)
        return;
    m_source.refresh();
    startRefreshTimer();
}

void QueueListView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_refreshTimer.stop();
}

void QueueListView::startRefreshTimer()
{
    // Starting a running QTimer would begin its interval again, so a countdown under way is left
    // alone.
    if (!m_refreshTimer.isActive())
        m_refreshTimer.start();
}

// Opens one sheet at a time: while m_pages is set, further clicks do nothing. Rows out of range
// are ignored.
void QueueListView::openDetails(int row)
{
    if (row < 0 || row >= m_entries.size() || m_pages)
        return;
    // The sheet pages over the list as it is now; the queue may change under it.
    const QList<QueueEntry> sheetEntries = m_entries;
    QStringList paths;
    for (const QueueEntry& e : sheetEntries)
        paths << e.path;
    const bool sizeFromEntry = m_source.sizeFromEntry();
    // Stopping the timer ends the regular refreshes, but a change the source announces still
    // replaces m_entries, which is why the sheet works on its own copy.
    m_refreshTimer.stop();
    m_pages
        = std::make_unique<PhotoFilePages>(paths, row, this, [sheetEntries, sizeFromEntry](const QString&, int i, int) {
              // The paths were built from sheetEntries in the same order, so page i is entry i
              // whatever the queue does meanwhile.
              const QueueEntry& e = sheetEntries.at(i);
              return FolderPhotoInfo::forQueued(
                  e.path, queueStatusLabel(e.state), e.error, sizeFromEntry ? e.totalBytes : 0);
          });
    // The queued call waits until the sheet has finished emitting its signal. Resetting m_pages
    // directly would destroy the pages in the middle of that signal.
    connect(m_pages->sheet(), &QDialog::finished, this,
        [this] { QMetaObject::invokeMethod(this, &QueueListView::sheetClosed, Qt::QueuedConnection); });
    m_pages->sheet()->open();
}

void QueueListView::sheetClosed()
{
    // This comes before the visibility check, so that a view hidden by now can refresh again in
    // its next showEvent().
    m_pages.reset();
    if (!isVisible())
        return;
    m_source.refresh();
    startRefreshTimer();
}

void QueueListView::revealInFileManager(int row)
{
    if (row >= 0 && row < m_entries.size())
        ui::revealInFileManager(this, {m_entries[row].path});
}

// Asks for confirmation after three checks: the photo must still be in the queue, the queue must
// not be uploading, and the photo's own transfer must not be running. The last two differ, since a
// paused queue can still be finishing a transfer.
void QueueListView::requestDelete(int row)
{
    if (row < 0 || row >= m_entries.size())
        return;
    // Copied out of the row, because m_entries may be replaced while an alert is open.
    const QUuid id = m_entries[row].id;
    const QString filename = m_entries[row].filename;
    // The row may be older than the queue, so the state is taken from the live entry.
    const auto live = m_source.entry(id);
    if (!live)
        return;
    const bool http = m_source.kind() == QueueKind::http;
    if (m_source.state() == BannerRunState::uploading) {
        // "Pause Now" only pauses; nothing is deleted until the user asks again.
        ui::openAlert(this, http ? QStringLiteral("Uploads Active") : QStringLiteral("SFTP Active"),
            QStringLiteral(
                "You must pause %1 before deleting items. Click \"Pause Now\" to pause, then delete the item again.")
                .arg(kindWord()),
            {{QStringLiteral("Pause Now"), QMessageBox::AcceptRole, [this] { m_source.pause(); }},
                {QStringLiteral("Cancel"), QMessageBox::RejectRole, {}}});
        return;
    }
    if (live->state == QueueItemState::uploading) {
        // Paused, but this photo's transfer runs on: its files are in use until it ends.
        ui::openAlert(this, QStringLiteral("Transfer Running"),
            QStringLiteral("\"%1\" is still being sent. It can be deleted once its transfer has ended.").arg(filename),
            {{QStringLiteral("OK"), QMessageBox::AcceptRole, {}}}, QMessageBox::Information);
        return;
    }
    ui::openAlert(this, http ? QStringLiteral("Delete Upload?") : QStringLiteral("Delete SFTP Item?"),
        QStringLiteral("Delete \"%1\"? The file will be removed and will not be uploaded.").arg(filename),
        {{QStringLiteral("Delete"), QMessageBox::DestructiveRole,
             [this, id, filename] {
                 // The queue decides on its live entry: the photo may have started uploading since.
                 if (m_source.remove(id) || !m_source.entry(id))
                     return;
                 // Reached when remove() failed and the photo is still queued; one that has gone
                 // by another way counts as deleted. The entry is read again for its latest state
                 // and error.
                 const auto left = m_source.entry(id);
                 // Both texts go in through one arg() call, so a file name containing "%2" is not
                 // mistaken for a placeholder.
                 ui::openAlert(this, QStringLiteral("Could Not Delete"),
                     QStringLiteral("\"%1\" could not be deleted%2")
                         .arg(filename,
                             left && left->state == QueueItemState::uploading
                                 ? QStringLiteral(": it is being sent.")
                                 : QStringLiteral(" and stays in the list.\n") + left->error.value_or(QString())),
                     {{QStringLiteral("OK"), QMessageBox::AcceptRole, {}}});
             }},
            {QStringLiteral("Cancel"), QMessageBox::RejectRole, {}}});
}

void QueueListView::requestReassign(int row)
{
    if (row < 0 || row >= m_entries.size() || !m_source.canReassign())
        return;
    const QUuid id = m_entries[row].id;
    const QString filename = m_entries[row].filename;
    auto* prompt = new ReassignPrompt(filename, this);
    // The prompt hands back a code, and the id captured here says which photo it is for, even if
    // the rows have moved.
    connect(prompt, &ReassignPrompt::submitted, this, [this, id, filename](const QString& code) {
        if (m_source.reassign(id, code))
            return;
        ui::openAlert(this, QStringLiteral("Could Not Reassign"),
            QStringLiteral("The new base code could not be written for \"%1\"; it keeps its code.").arg(filename),
            {{QStringLiteral("OK"), QMessageBox::AcceptRole, {}}});
    });
    prompt->open();
}

// Searches the current entries in order, so a photo now third in the list gives 2, and one that
// has left the queue gives no value.
std::optional<int> QueueListView::rowOf(const QUuid& id) const
{
    const auto it = std::ranges::find(m_entries, id, &QueueEntry::id);
    return it == m_entries.end() ? std::nullopt : std::optional(int(it - m_entries.begin()));
}

void QueueListView::showMenu(int row, const QPoint& globalPos)
{
    if (row < 0 || row >= m_entries.size())
        return;
    // The rows may move while the menu is open (a refresh): each action finds
    // the photo the menu was opened for, and does nothing once it is gone.
    const QUuid id = m_entries[row].id;
    // Turns a method that takes a row into a menu action bound to a photo. If the menu was opened
    // on row 2 and both rows above it have since gone, the method is called with row 0.
    const auto onPhoto = [this, id](void (QueueListView::*action)(int)) {
        return [this, id, action] {
            if (const auto now = rowOf(id))
                (this->*action)(*now);
        };
    };
    auto* menu = new QMenu(this);
    // popup() returns at once, so the menu has to outlive this method and delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(ui::symbolIcon(u"info.circle", *menu), QStringLiteral("View Details"), this,
        onPhoto(&QueueListView::openDetails));
    menu->addAction(ui::symbolIcon(u"magnifyingglass", *menu), QStringLiteral("Show in File Manager"), this,
        onPhoto(&QueueListView::revealInFileManager));
    if (m_source.canReassign() && m_source.state() != BannerRunState::uploading)
        menu->addAction(ui::symbolIcon(u"pencil", *menu), QStringLiteral("Reassign"), this,
            onPhoto(&QueueListView::requestReassign));
    menu->addAction(
        ui::symbolIcon(u"trash", *menu), QStringLiteral("Delete"), this, onPhoto(&QueueListView::requestDelete));
    menu->popup(globalPos);
}
