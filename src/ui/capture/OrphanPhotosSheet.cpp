/*
 * Builds a dialog that shows photos left from earlier sessions as one strip of thumbnails, with
 * the sessions listed above it and three actions below. The photos are kept in a vector whose
 * order gives the strip its rows, so a row number serves both to find a thumbnail's file and to
 * open the inspector on a double click. The actions end in signals and the sheet itself touches no
 * file. The list of sessions sizes itself by its lines, so that the sheet's layout can shrink it
 * when space runs short.
 */
#include "ui/capture/OrphanPhotosSheet.h"

#include "foundation/ThumbnailStore.h"
#include "ui/capture/CapturedPhotoSheet.h"
#include "ui/capture/CleanupSheetParts.h"
#include "ui/capture/CleanupThumbnails.h"
#include "ui/common/PlainLabel.h"
#include "ui/common/TextStyles.h"
#include "ui/common/ThemePalette.h"
#include "ui/detail/PhotoPagesSheet.h"

#include <QFileInfo>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>

namespace {

// Lines centred, as the description above them is.
class CentredLines final : public QStringListModel {
public:
    using QStringListModel::QStringListModel;
    // Answers the alignment role itself and leaves the text and the other roles to the string
    // list.
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignCenter);
        return QStringListModel::data(index, role);
    }
};

// The sessions' lines as a list of text: as tall as its lines where there is room, scrolling
// where there is not, and laid out a line at a time. A paragraph of fifty lines was laid out
// whole, more than once, each time the sheet's layout asked for its height.
class SessionLines final : public QListView {
public:
    SessionLines(const QStringList& lines, QWidget* parent)
        : QListView(parent)
    {
        setObjectName(QStringLiteral("sessionLines"));
        setAccessibleName(QStringLiteral("Sessions of the photos"));
        setModel(new CentredLines(lines, this));
        // With uniform sizes the view measures one line and takes the others to be the same, which
        // is also what linesHeight counts on.
        setUniformItemSizes(true);
        setSelectionMode(QAbstractItemView::NoSelection);
        // QStringListModel marks its items as editable, so without this a double click would open
        // an editor on a line.
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setFocusPolicy(Qt::NoFocus);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // With no horizontal bar a line that is too wide could not be scrolled, so it loses its
        // middle and keeps its beginning and end.
        setTextElideMode(Qt::ElideMiddle);
        viewport()->setAutoFillBackground(false);
        setFont(ui::textStyleFont(parent->font(), ui::TextStyle::subheadline));
        ui::followTextColor(*this, &ThemePalette::secondaryText);
        setContentsMargins(16, 0, 16, 0);
    }
    // Height for all the lines: ten lines of 16 ask for 160, as the view has no frame to add.
    QSize sizeHint() const override { return {QListView::sizeHint().width(), linesHeight(model()->rowCount())}; }
    // The layout may squeeze the list down to this. Fifty lines of 16 would like 800 but accept
    // 48, and a list of two lines asks for just 32. A width of 0 leaves the width to the sheet.
    QSize minimumSizeHint() const override
    {
        // Three lines at least, then it scrolls.
        return {0, linesHeight(std::min(model()->rowCount(), 3))};
    }

private:
    int linesHeight(int lines) const
    {
        // A row has to exist to be measured, so an empty list falls back on the font's line
        // spacing.
        const int line = model()->rowCount() > 0 ? sizeHintForRow(0) : fontMetrics().lineSpacing();
        return lines * line + 2 * frameWidth();
    }
};

} // namespace

OrphanPhotosSheet::OrphanPhotosSheet(std::vector<CapturedPhoto> orphans, QString currentBasecode, QString account,
    QString location, QStringList sessions, ThumbnailStore& pictures, QWidget* parent)
    : QDialog(parent)
    , m_pictures(pictures)
    , m_orphans(std::move(orphans))
    , m_basecode(std::move(currentBasecode))
    , m_account(std::move(account))
    , m_location(std::move(location))
    , m_strip(new QListView(this))
{
    m_strip->setObjectName(QStringLiteral("strip"));
    // Read from the member, since the parameter was moved from in the initialiser list.
    const int count = static_cast<int>(m_orphans.size());
    const cleanup::Frame frame = cleanup::frame(*this, QStringLiteral("Session Cleanup"),
        QStringLiteral("Previous Session Photos"), description(count, m_basecode));
    m_skip = frame.skip;
    m_skip->setObjectName(QStringLiteral("skipButton"));
    m_description = frame.description;
    if (!sessions.isEmpty())
        frame.column->addWidget(new SessionLines(sessionLines(sessions), this));

    // One row of thumbnails with their file names; a picture is asked for when its cell comes into view.
    CleanupThumbnails::show(*m_strip, QSize(88, 104), false);
    // The fixed height of 118 is 14 more than a cell's 104, which keeps the strip to a single row
    // however much room the sheet has.
    m_strip->setFixedHeight(110 + 8);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setTextElideMode(Qt::ElideMiddle);
    m_strip->setFont(ui::textStyleFont(font(), ui::TextStyle::caption2));
    CleanupThumbnails::Options rows;
    rows.rows = count;
    // Row and vector index are the same number, so m_orphans must not be reordered or shortened
    // while the model is in use.
    rows.fileOf = [this](int row) { return m_orphans[std::size_t(row)].fileURL; };
    rows.captions = true;
    // No broken picture is set, so a file that does not decode keeps this same plain square.
    rows.loading = cleanup::squareThumbnail(QImage(), CleanupThumbnails::kSide, devicePixelRatioF());
    rows.devicePixelRatio = devicePixelRatioF();
    m_thumbnails = new CleanupThumbnails(std::move(rows), m_pictures, this);
    m_strip->setModel(m_thumbnails);
    frame.column->addWidget(m_strip);
    connect(m_strip, &QListView::doubleClicked, this, [this](const QModelIndex& index) { inspect(index.row()); });

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(12);
    buttons->setContentsMargins(16, 0, 16, 0);
    m_move = cleanup::actionButton(QStringLiteral("Move to Upload Folder"), u"tray.and.arrow.down", true, this);
    m_move->setObjectName(QStringLiteral("moveButton"));
    m_reassign = cleanup::actionButton(reassignTitle(m_basecode), u"pencil", false, this);
    m_reassign->setObjectName(QStringLiteral("reassignButton"));
    m_delete = cleanup::actionButton(QStringLiteral("Delete"), u"trash", false, this);
    m_delete->setObjectName(QStringLiteral("deleteButton"));
    buttons->addWidget(m_move, 0, Qt::AlignHCenter);
    buttons->addWidget(m_reassign);
    buttons->addWidget(m_delete);
    frame.column->addLayout(buttons);
    // Spare height goes below the buttons, because the strip above them cannot grow.
    frame.column->addStretch(1);

    // Move and reassign report at once, while delete goes through a confirmation first.
    cleanup::reportsAndCloses(*m_move, *this, [this] { emit moveToUploadRequested(); });
    cleanup::reportsAndCloses(*m_reassign, *this, [this] { emit renameRequested(); });
    cleanup::reportsAfterConfirmation(
        *m_delete, *this, cleanup::deleteTitle(count), deleteMessage(count), [this] { emit deleteRequested(); });
    resize(520, 520);
}

QString OrphanPhotosSheet::description(int count, const QString& basecode)
{
    // The basecode is filled in last. Each arg() replaces the lowest place marker left in the
    // text, so a code that itself held "%1" would be overwritten by a later call.
    return QStringLiteral("%1 photo%2 from a previous session %3 match the current basecode: \"%4\"")
        .arg(count)
        .arg(cleanup::plural(count))
        .arg(count == 1 ? QStringLiteral("doesn't") : QStringLiteral("don't"))
        .arg(basecode);
}

QStringList OrphanPhotosSheet::sessionLines(const QStringList& sessions)
{
    // A folder of a thousand sessions is said in a count.
    constexpr qsizetype kShown = 50;
    // The length is capped by the list's own size, as first() must not be asked for more entries
    // than there are.
    QStringList lines = sessions.first(std::min(sessions.size(), kShown));
    // 200 sessions give 50 lines and "and 150 more sessions", 51 lines in all. With 51 sessions
    // the last line reads "and 1 more session", and with 50 or fewer it is left out.
    if (const qsizetype more = sessions.size() - kShown; more > 0)
        lines << QStringLiteral("and %1 more session%2").arg(more).arg(more == 1 ? "" : "s");
    return lines;
}

QString OrphanPhotosSheet::reassignTitle(const QString& basecode)
{
    return QStringLiteral("Reassign photos to code: \"") + basecode + QLatin1Char('"');
}

QString OrphanPhotosSheet::deleteMessage(int count)
{
    return QStringLiteral("This will permanently delete %1 photo%2 and %3 metadata. This cannot be undone.")
        .arg(count)
        .arg(cleanup::plural(count))
        .arg(count == 1 ? QStringLiteral("its") : QStringLiteral("their"));
}

void OrphanPhotosSheet::inspect(int index)
{
    // One inspector at a time: the QPointer turns null once the last one is deleted, and until
    // then further double clicks do nothing. An invalid model index has row -1 and is turned away
    // here, but the upper end is not checked, so callers must pass a row of m_orphans.
    if (m_inspector || index < 0)
        return;
    m_inspector = new CapturedPhotoInspectorSheet(m_orphans, index, m_pictures, this);
    m_inspector->sheet()->open();
}

CapturedPhotoInspectorSheet* OrphanPhotosSheet::inspector() const
{
    // Null before the first double click and again after the inspector has been deleted.
    return m_inspector;
}
