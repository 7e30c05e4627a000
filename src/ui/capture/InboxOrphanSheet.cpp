#include "ui/capture/InboxOrphanSheet.h"

#include "ui/capture/CleanupSheetParts.h"

#include "ui/common/Icons.h"

#include <QFutureWatcher>
#include <QImageReader>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

constexpr int kSide = 80;

// A thumbnail-sized picture, upright; null when the file does not decode.
QImage thumbnailOf(const QString& path, int side)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid())
        reader.setScaledSize(full.scaled(QSize(side, side) * 2, Qt::KeepAspectRatioByExpanding));
    return reader.read();
}

// The placeholder with a mark: an hourglass while loading, a crossed-out photo when the file is broken.
QImage markedPlaceholder(bool broken, qreal dpr)
{
    QImage square = cleanup::squareThumbnail(QImage(), kSide, dpr);
    QPainter painter(&square);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF mark(kSide / 2.0 - 14, kSide / 2.0 - 14, 28, 28);
    if (broken) {
        ui::tintedIcon(ui::symbolIcon(u"photo"), QColor(128, 128, 128)).paint(&painter, mark.toRect());
        painter.setPen(QPen(QColor(220, 60, 50), 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(mark.topRight() + QPointF(2, -2), mark.bottomLeft() + QPointF(-2, 2));
    } else {
        painter.setPen(QPen(QColor(128, 128, 128), 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(QRectF(kSide / 2.0 - 8, kSide / 2.0 - 8, 16, 16), 90 * 16, 270 * 16);
    }
    return square;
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
    const QIcon loading(QPixmap::fromImage(markedPlaceholder(false, devicePixelRatioF())));
    for (const QString& path : m_paths) {
        auto* item = new QListWidgetItem(loading, QString(), m_grid);
        item->setToolTip(path);
        m_states.append(Thumbnail::loading);
        loadThumbnail(m_grid->count() - 1);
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

void InboxOrphanSheet::loadThumbnail(int row)
{
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, row] {
        const QImage picture = watcher->result();
        watcher->deleteLater();
        const bool broken = picture.isNull();
        m_states[row] = broken ? Thumbnail::broken : Thumbnail::shown;
        const QImage shown = broken ? markedPlaceholder(true, devicePixelRatioF())
                                    : cleanup::squareThumbnail(picture, kSide, devicePixelRatioF());
        if (QListWidgetItem* item = m_grid->item(row))
            item->setIcon(QIcon(QPixmap::fromImage(shown)));
    });
    watcher->setFuture(QtConcurrent::run([path = m_paths[row]] { return thumbnailOf(path, kSide); }));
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
