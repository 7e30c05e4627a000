#include "ui/capture/InboxOrphanSheet.h"

#include "ui/capture/CleanupSheetParts.h"

#include <QImageReader>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A thumbnail-sized picture, upright; a file that does not decode keeps the placeholder.
QImage thumbnailOf(const QString& path, int side)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid())
        reader.setScaledSize(full.scaled(QSize(side, side) * 2, Qt::KeepAspectRatioByExpanding));
    return reader.read();
}

} // namespace

InboxOrphanSheet::InboxOrphanSheet(QStringList orphanPaths, QString currentBasecode, QWidget* parent)
    : QDialog(parent)
    , m_paths(std::move(orphanPaths))
    , m_basecode(std::move(currentBasecode))
    , m_grid(new QListWidget(this))
{
    const int count = static_cast<int>(m_paths.size());
    const cleanup::Frame frame = cleanup::frame(
        *this, QStringLiteral("Inbox Cleanup"), QStringLiteral("Unclaimed Tethered Photos"), description(count));
    m_skip = frame.skip;
    m_description = frame.description;

    cleanup::thumbnailList(*m_grid, QSize(88, 88));
    m_grid->setResizeMode(QListView::Adjust);
    for (const QString& path : m_paths) {
        auto* item = new QListWidgetItem(
            QIcon(QPixmap::fromImage(cleanup::squareThumbnail(thumbnailOf(path, 80), 80, devicePixelRatioF()))),
            QString(), m_grid);
        item->setToolTip(path);
    }
    frame.column->addWidget(m_grid, 1);

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(12);
    buttons->setContentsMargins(16, 0, 16, 16);
    m_assign = cleanup::actionButton(assignTitle(m_basecode), u"pencil", true, this);
    m_delete = cleanup::actionButton(QStringLiteral("Delete All"), u"trash", false, this);
    buttons->addWidget(m_assign, 0, Qt::AlignHCenter);
    buttons->addWidget(m_delete);
    frame.column->addLayout(buttons);

    cleanup::reportsAndCloses(*m_assign, *this, [this] { emit assignRequested(); });
    cleanup::reportsAfterConfirmation(
        *m_delete, *this, cleanup::deleteTitle(count), deleteMessage(count), [this] { emit deleteRequested(); });
    resize(520, 560);
}

QString InboxOrphanSheet::description(int count)
{
    return QStringLiteral("%1 photo%2 taken via the physical shutter button outside of a capture session.")
        .arg(count)
        .arg(cleanup::plural(count));
}

QString InboxOrphanSheet::assignTitle(const QString& basecode)
{
    return QStringLiteral("Assign to \"") + basecode + QLatin1Char('"');
}

QString InboxOrphanSheet::deleteMessage(int count)
{
    return QStringLiteral(
        "This will permanently delete %1 photo%2 from the tethered camera inbox. This cannot be undone.")
        .arg(count)
        .arg(cleanup::plural(count));
}
