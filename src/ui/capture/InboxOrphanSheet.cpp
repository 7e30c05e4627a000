/*
 * Builds a dialog with a grid of orphaned pictures and two actions, and leaves the work on the
 * files to whoever listens to its signals. The constructor does nearly everything: it takes over
 * the paths, has the shared clean-up parts make the frame and buttons, and gives the grid a model
 * that looks paths up by row. The static text functions depend on their arguments alone, so the
 * wording can be had without a sheet.
 */
#include "ui/capture/InboxOrphanSheet.h"

#include "presentation/ThemeColors.h"
#include "ui/capture/CleanupSheetParts.h"
#include "ui/capture/CleanupThumbnails.h"

#include "foundation/ThumbnailStore.h"
#include "ui/common/Icons.h"

#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kSide = CleanupThumbnails::kSide;

// The placeholder with a mark: an hourglass while loading, a crossed-out photo when the file is broken.
QImage markedPlaceholder(bool broken, qreal dpr)
{
    QImage square = cleanup::squareThumbnail(QImage(), kSide, dpr);
    QPainter painter(&square);
    painter.setRenderHint(QPainter::Antialiasing);
    // A square of 28 in the middle of the 80: it runs from 26 to 54 both ways.
    const QRectF mark(kSide / 2.0 - 14, kSide / 2.0 - 14, 28, 28);
    if (broken) {
        ui::tintedIcon(ui::symbolIcon(u"photo"), ContentColors::neutralTint(1)).paint(&painter, mark.toRect());
        painter.setPen(QPen(SystemColors::red(ColorScheme::light), 3, Qt::SolidLine, Qt::RoundCap));
        // The stroke runs 2 past the corners of the mark, from (56, 24) down to (24, 56), so its
        // ends show beside the photo symbol.
        painter.drawLine(mark.topRight() + QPointF(2, -2), mark.bottomLeft() + QPointF(-2, 2));
    } else {
        painter.setPen(QPen(ContentColors::neutralTint(1), 2, Qt::SolidLine, Qt::RoundCap));
        // Angles count in sixteenths of a degree, anticlockwise from three o'clock. Starting at 90
        // and sweeping 270 leaves the upper right quarter of the ring open.
        painter.drawArc(QRectF(kSide / 2.0 - 8, kSide / 2.0 - 8, 16, 16), 90 * 16, 270 * 16);
    }
    return square;
}

} // namespace

InboxOrphanSheet::InboxOrphanSheet(
    QStringList orphanPaths, QString currentBasecode, ThumbnailStore& pictures, QWidget* parent)
    : QDialog(parent)
    , m_pictures(pictures)
    , m_paths(std::move(orphanPaths))
    , m_basecode(std::move(currentBasecode))
    , m_grid(new QListView(this))
{
    m_grid->setObjectName(QStringLiteral("grid"));
    // Counted from the member, as the parameter has been moved from by now. The texts and the
    // model's rows share this number.
    const int count = static_cast<int>(m_paths.size());
    const cleanup::Frame frame = cleanup::frame(
        *this, QStringLiteral("Inbox Cleanup"), QStringLiteral("Unclaimed Tethered Photos"), description(count));
    m_skip = frame.skip;
    m_skip->setObjectName(QStringLiteral("skipButton"));
    m_description = frame.description;
    m_description->setObjectName(QStringLiteral("descriptionLabel"));

    CleanupThumbnails::show(*m_grid, QSize(88, 88), true);
    CleanupThumbnails::Options rows;
    rows.rows = count;
    // The model keeps a row count and asks for the path by row, so m_paths must keep its length
    // and order for as long as the model is in use.
    rows.fileOf = [this](int row) { return m_paths[row]; };
    rows.loading = markedPlaceholder(false, devicePixelRatioF());
    rows.broken = markedPlaceholder(true, devicePixelRatioF());
    rows.devicePixelRatio = devicePixelRatioF();
    m_thumbnails = new CleanupThumbnails(std::move(rows), m_pictures, this);
    m_grid->setModel(m_thumbnails);
    frame.column->addWidget(m_grid, 1);

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(12);
    buttons->setContentsMargins(16, 0, 16, 16);
    m_assign = cleanup::actionButton(assignTitle(m_basecode), u"pencil", true, this);
    m_assign->setObjectName(QStringLiteral("assignButton"));
    m_delete = cleanup::actionButton(QStringLiteral("Delete All"), u"trash", false, this);
    m_delete->setObjectName(QStringLiteral("deleteButton"));
    buttons->addWidget(m_assign, 0, Qt::AlignHCenter);
    buttons->addWidget(m_delete);
    frame.column->addLayout(buttons);

    cleanup::reportsAndCloses(*m_assign, *this, [this] { emit assignRequested(); });
    // Title and message are made here, with the count the sheet opened with.
    cleanup::reportsAfterConfirmation(
        *m_delete, *this, cleanup::deleteTitle(count), deleteMessage(count), [this] { emit deleteRequested(); });
    resize(520, 560);
}

InboxOrphanSheet::Thumbnail InboxOrphanSheet::thumbnail(int row) const
{
    return m_thumbnails->thumbnail(row);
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
