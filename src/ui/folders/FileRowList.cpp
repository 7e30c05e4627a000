/*
 * Shows photo rows in a list view whose model keeps two structures in step: the rows and a hash
 * from photo path to row number. The delegate reads the model's rows directly while painting and
 * asks a thumbnail store, shared by the lists, for a picture it does not have yet. When the store
 * reports that picture, the hash gives the row to repaint, and the next paint finds the image.
 * User input leaves as signals carrying a row number; the list itself removes nothing. A theme
 * change recolours the ground through the list's palette.
 */
#include "ui/folders/FileRowList.h"

#include "foundation/ThumbnailStore.h"
#include "foundation/async/JobQueue.h"
#include "media/detail/DetailImageLoader.h"
#include "presentation/ThemeColors.h"
#include "presentation/ThemeManager.h"
#include "ui/common/Icons.h"
#include "ui/common/PaintedText.h"
#include "ui/common/TextStyles.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <memory>

namespace {

constexpr int kThumbnailPixels = 100;
constexpr qsizetype kThumbnailCacheBytes = 48ll * 1024 * 1024;
constexpr int kVerticalPadding = 6;

QColor statusColor(QueueStatusColor role, const ThemePalette& palette)
{
    switch (role) {
    case QueueStatusColor::secondary: return palette.secondaryText;
    case QueueStatusColor::blue: return palette.activeText;
    case QueueStatusColor::green: return palette.successText;
    case QueueStatusColor::red: break;
    }
    return palette.errorText;
}

QString bracketLine(const FileRow& row)
{
    // Both parts empty give no line at all; one alone keeps the frame, so account "A1" without a
    // location reads "[A1 / ]".
    if (row.account.isEmpty() && row.location.isEmpty())
        return {};
    return QLatin1Char('[') + row.account + QStringLiteral(" / ") + row.location + QLatin1Char(']');
}

} // namespace

FileRowModel::FileRowModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

// Touches no member of a model, which is what lets a worker call it while the list goes on showing
// its old rows.
FileRowModel::Prepared FileRowModel::prepare(QList<FileRow> rows)
{
    Prepared prepared{std::move(rows), {}};
    prepared.rowOfPath.reserve(prepared.rows.size());
    // A path that occurs twice keeps the number of its last row, because insert() replaces the
    // earlier entry.
    for (qsizetype i = 0; i < prepared.rows.size(); ++i)
        prepared.rowOfPath.insert(prepared.rows[i].path, int(i));
    return prepared;
}

void FileRowModel::setRows(QList<FileRow> rows)
{
    Prepared prepared = prepare(std::move(rows));
    setRows(prepared);
}

// Chooses between a light update and a full reset. Three rows a, b, c replaced by a, b, c only
// send dataChanged; a, c, b or a list of two fails the comparison and resets the model, which
// drops the view's selection and current row.
void FileRowModel::setRows(Prepared& prepared)
{
    QList<FileRow>& rows = prepared.rows;
    if (rows.size() == m_rows.size()) {
        // Same length: the rows stay (selection, scroll position), their texts change.
        bool samePaths = true;
        for (qsizetype i = 0; i < rows.size() && samePaths; ++i)
            samePaths = rows[i].path == m_rows[i].path;
        if (samePaths) {
            m_rows.swap(rows);
            m_rowOfPath.swap(prepared.rowOfPath);
            // With no rows, index(0) would be invalid, so going from empty to empty sends nothing.
            if (!m_rows.isEmpty())
                emit dataChanged(index(0), index(int(m_rows.size()) - 1));
            return;
        }
    }
    beginResetModel();
    // Rows and hash change together between the two reset calls, so no view reads one without the
    // other.
    m_rows.swap(rows);
    m_rowOfPath.swap(prepared.rowOfPath);
    endResetModel();
}

void FileRowModel::thumbnailArrived(const QString& path)
{
    const auto it = m_rowOfPath.constFind(path);
    // The picture may arrive after its row has left the list; such a path is not found and nothing
    // is repainted.
    if (it != m_rowOfPath.cend())
        emit dataChanged(index(*it), index(*it));
}

int FileRowModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant FileRowModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const FileRow& row = m_rows[index.row()];
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return row.filename;
    // A screen reader hears the rest of what the row shows, in the order it shows it.
    if (role == Qt::AccessibleDescriptionRole) {
        QStringList lines;
        if (row.status)
            lines << row.status->text;
        if (!row.code.isEmpty())
            lines << row.code;
        if (const QString bracket = bracketLine(row); !bracket.isEmpty())
            lines << bracket;
        return lines.join(QStringLiteral(", "));
    }
    if (role == Qt::ToolTipRole)
        return row.status ? row.status->text : QString();
    return {};
}

FileRowDelegate::FileRowDelegate(const FileRowModel& model, ThumbnailStore& thumbnails, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
    , m_thumbnails(thumbnails)
{
}

QSize FileRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Every row is as tall as the fullest one (name, status, code, account line): the list
    // then never measures 10,000 rows one by one, and the lines of a row sit centred.
    const QFontMetrics name(ui::textStyleFont(option.font, ui::TextStyle::subheadline));
    const QFontMetrics small(ui::textStyleFont(option.font, ui::TextStyle::caption2));
    // Must agree with the line heights added up in paint(). With a name 18 high and small lines of
    // 13, this is 18 + 1 + 3 * 14 = 61, and the row becomes 61 + 12 = 73.
    const int height = name.height() + 1 + 3 * (small.height() + 1);
    return {200, std::max(height, kThumbnail) + 2 * kVerticalPadding};
}

void FileRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const FileRow& row = m_model.rows().at(index.row());
    const AppTheme theme = ThemeManager::shared().current();
    const ThemePalette& colors = palette(theme);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, colors.secondaryButtonBackground);
    else if (option.state & QStyle::State_MouseOver)
        painter->fillRect(
            option.rect, QColor(colors.foreground.red(), colors.foreground.green(), colors.foreground.blue(), 18));

    const QRect content = option.rect.adjusted(12, kVerticalPadding, -12, -kVerticalPadding);
    const QRect thumb(content.left(), content.center().y() - kThumbnail / 2, kThumbnail, kThumbnail);
    QPainterPath rounded;
    rounded.addRoundedRect(thumb, 5, 5);
    // The inner save and restore keep the rounded clip to the thumbnail; the texts after it are
    // drawn without it.
    painter->save();
    painter->setClipPath(rounded);
    if (const auto image = m_thumbnails.thumbnail(row.path)) {
        // Fill the square, as a photo cell does.
        const QSize scaled = image->size().scaled(thumb.size(), Qt::KeepAspectRatioByExpanding);
        // A 100 by 50 picture scales to 72 by 36 here; centred on the square, it sticks out 18
        // pixels on either side, and the clip cuts that off.
        const QRect target(thumb.center().x() - scaled.width() / 2, thumb.center().y() - scaled.height() / 2,
            scaled.width(), scaled.height());
        painter->drawImage(target, *image);
    } else {
        painter->fillRect(thumb, colors.secondaryButtonBackground);
        ui::tintedIcon(ui::symbolIcon(u"photo"), colors.secondaryText).paint(painter, thumb.adjusted(9, 9, -9, -9));
        // A later repaint, set off by thumbnailArrived(), takes the other branch.
        m_thumbnails.request(row.path);
    }
    painter->restore();

    constexpr int kIcon = 18;
    const int textLeft = thumb.right() + kSpacing;
    // The status symbol takes 18 + 8 = 26 pixels from the right of the text; rows without a status
    // use the full width.
    const int textRight = content.right() - (row.status ? kIcon + kSpacing : 0);
    const QFont nameFont = ui::textStyleFont(option.font, ui::TextStyle::subheadline);
    const QFont smallFont = ui::textStyleFont(option.font, ui::TextStyle::caption2);
    QFont boldSmall = smallFont;
    boldSmall.setBold(true);

    struct Line {
        QString text;
        QFont font;
        QColor color;
        bool failure = false;
    };
    QList<Line> lines{{row.filename, nameFont, colors.foreground}};
    if (row.status)
        lines.append({row.status->text, smallFont, statusColor(row.status->color, colors),
            row.status->color == QueueStatusColor::red});
    if (!row.code.isEmpty())
        lines.append({row.code, boldSmall, colors.foreground});
    if (const QString bracket = bracketLine(row); !bracket.isEmpty())
        lines.append({bracket, smallFont, colors.secondaryText});
    int total = 0;
    for (const Line& line : lines)
        total += QFontMetrics(line.font).height() + 1;
    // Half the block's height above the middle, so a row with fewer lines is centred in the fixed
    // height.
    int y = content.center().y() - total / 2;
    ui::PaintedItemTexts texts(option, index);
    for (const Line& line : lines) {
        const QFontMetrics metrics(line.font);
        painter->setFont(line.font);
        const QString elided = metrics.elidedText(line.text, Qt::ElideRight, std::max(0, textRight - textLeft));
        const QRect box(textLeft, y, textRight - textLeft, metrics.height());
        // A failure stands out in every theme: on the brand's blue, where no red reads, on a red badge.
        if (line.failure && colors.errorText == colors.foreground) {
            const QRect badge(box.left() - 4, box.top(), metrics.horizontalAdvance(elided) + 8, box.height());
            painter->setPen(Qt::NoPen);
            painter->setBrush(colors.errorFill);
            painter->drawRoundedRect(badge, 4, 4);
            painter->setPen(colors.onErrorFill);
        } else {
            painter->setPen(line.color);
        }
        // Not clipped to the line's box: an underscore hangs below the font's descent.
        texts.draw(*painter, box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, elided);
        y += metrics.height() + 1;
    }

    if (row.status) {
        const QRect icon(content.right() - kIcon, content.center().y() - kIcon / 2, kIcon, kIcon);
        if (row.status->symbol.isEmpty()) {
            // Uploading: a small ring with a gap stands for the spinner.
            painter->setPen(QPen(colors.secondaryText, 2));
            // Angles are in sixteenths of a degree, counted anticlockwise from three o'clock: the
            // arc starts at the top and runs 270 degrees, leaving the upper right quarter open.
            painter->drawArc(icon.adjusted(2, 2, -2, -2), 90 * 16, 270 * 16);
        } else {
            ui::tintedIcon(ui::symbolIcon(row.status->symbol), statusColor(row.status->color, colors))
                .paint(painter, icon);
        }
    }
    painter->restore();
}

FileRowList::FileRowList(QWidget* parent)
    : QListView(parent)
    , m_model(new FileRowModel(this))
{
    setModel(m_model);
    setItemDelegate(new FileRowDelegate(*m_model, thumbnails(), this));
    setFrameShape(QFrame::NoFrame);
    // Lets the view measure one row and use that size for the rest, which holds because sizeHint()
    // ignores its index.
    setUniformItemSizes(true);
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // For a scroll area this position is in viewport coordinates, hence indexAt() takes it as
        // it is and the viewport maps it to the screen. Empty ground below the rows asks for no
        // menu.
        const QModelIndex index = indexAt(pos);
        if (index.isValid())
            emit menuRequested(index.row(), viewport()->mapToGlobal(pos));
    });
    connect(&thumbnails(), &ThumbnailStore::thumbnailReady, m_model, &FileRowModel::thumbnailArrived);
    applyTheme();
    connect(&ThemeManager::shared(), &ThemeManager::changed, this, &FileRowList::applyTheme);
}

ThumbnailStore& FileRowList::thumbnails()
{
    // Shared by every list for the application's life. When the application ends, the
    // workers finish before the store they report to goes, and both go before Qt's own
    // teardown: a decode still running at exit must not outlive what it uses.
    struct Shared {
        std::unique_ptr<BackgroundJobs> jobs = std::make_unique<BackgroundJobs>(2);
        std::unique_ptr<ThumbnailStore> store = std::make_unique<ThumbnailStore>(
            *jobs,
            [](const QString& path, int maxSide) { return DetailImageLoader::decode(path, QSize(maxSide, maxSide)); },
            kThumbnailPixels, kThumbnailCacheBytes);
        ~Shared()
        {
            // Spelled out because members die in reverse order of declaration, which would take
            // the store away before the jobs.
            jobs.reset();
            store.reset();
        }
    };
    static Shared* shared = nullptr;
    // Built on first use without a lock, so the calls belong on the GUI thread.
    if (!shared) {
        shared = new Shared;
        qAddPostRoutine([] {
            delete shared;
            shared = nullptr;
        });
    }
    return *shared->store;
}

void FileRowList::applyTheme()
{
    // From the theme itself: the application's palette may not have followed the change yet.
    const AppTheme theme = ThemeManager::shared().current();
    const bool clear = paintsCustomFormBackground(theme);
    QPalette colours = palette();
    const QColor ground = clear ? QColor(Qt::transparent) : SystemColors::textBackground(colorScheme(theme));
    for (const QPalette::ColorRole role : {QPalette::Base, QPalette::AlternateBase})
        colours.setColor(role, ground);
    setPalette(colours);
    viewport()->setAutoFillBackground(!clear);
    viewport()->update();
}

// setPalette() in applyTheme() sends a PaletteChange, not the ApplicationPaletteChange tested
// here, so the handler does not call itself again.
bool FileRowList::event(QEvent* event)
{
    // The row ground is set on the list itself: take the new theme's once the application has it.
    if (event->type() == QEvent::ApplicationPaletteChange)
        applyTheme();
    return QListView::event(event);
}

void FileRowList::keyPressEvent(QKeyEvent* event)
{
    // Backspace counts as well, since the main delete key of a Mac keyboard arrives as
    // Key_Backspace. Without a current row the key goes on to the base class.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && currentIndex().isValid()) {
        emit deleteRequested(currentIndex().row());
        return;
    }
    QListView::keyPressEvent(event);
}
