/*
 * Lets the user choose a picture from category folders and hands its path to a binding on confirm.
 * reload() is the central step: it lists the categories and files, sets the folder watch, then
 * redraws grid and footer. The choice lives in m_pending, which both of those read, so whoever
 * changes it must refresh them. Thumbnails and pixel sizes are read through one shared job queue
 * and arrive later, through a signal and a coroutine. File paths serve as the ids of grid items,
 * thumbnails and cached sizes alike.
 */
#include "ui/editors/VraxGraphicsPicker.h"

#include "foundation/DefaultsStore.h"
#include "foundation/PlatformImage.h"
#include "foundation/ThumbnailStore.h"
#include "foundation/async/CoAwait.h"
#include "foundation/async/JobQueue.h"
#include "templates/VraxFolderWatch.h"
#include "templates/VraxGraphicsCatalog.h"
#include "ui/common/Divider.h"
#include "ui/common/Icons.h"
#include "ui/common/PlainLabel.h"
#include "ui/common/TextStyles.h"
#include "ui/photogrid/PhotoGrid.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Overlay value of the chosen cell. refreshGrid() gives the other cells 0, for which the overlay
// painter draws nothing.
constexpr int kChosenOverlay = 1;

// Handed to the thumbnail store as its decoder and run as a background job, so it works from its
// arguments alone and must not touch widgets. A file that can't be opened gives no image.
std::optional<QImage> decodeThumbnail(const QString& path, int maxSide)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return PlatformImage::thumbnail(file.readAll(), maxSide);
}

/// The stored pixel size of the first image, from its header alone.
std::optional<QSize> readPixelSize(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    // A file that is no readable picture gives an invalid size, and a zero width or height counts
    // as empty. Both become "no size", so the footer never shows something like 0 by 0.
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    return size;
}

// QLabel guesses the format by default and would render a folder named "<b>A</b>" as bold. Plain
// text shows such names as they are.
QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// The setup order matters: the model's callbacks use m_thumbnails, build() hands m_model to the
// grid, and reload() needs the watch and the widgets from build(). The defaults store is held by
// reference, so one passed in must outlive the dialog.
VraxGraphicsPicker::VraxGraphicsPicker(QString graphicsRoot, VraxPathBinding selectedPath, QString title,
    QString confirmLabel, QWidget* parent, DefaultsStore* defaults)
    : QDialog(parent)
    // An empty root lists nothing (never the working folder).
    , m_root(graphicsRoot.isEmpty() ? QString() : QDir(graphicsRoot).absolutePath())
    , m_selectedPath(std::move(selectedPath))
    , m_title(std::move(title))
    , m_confirmLabel(std::move(confirmLabel))
    , m_defaults(defaults ? *defaults : DefaultsStore::shared())
    , m_jobs(std::make_unique<BackgroundJobs>(2))
{
    setWindowTitle(m_title);
    setWindowModality(Qt::WindowModal);
    setMinimumSize(640, 600);
    resize(820, 720);
    // The byte limit, 48 << 20, is 50,331,648. A full 280 by 280 picture at 4 bytes a pixel takes
    // 313,600, so the limit equals about 160 of them.
    m_thumbnails = new ThumbnailStore(*m_jobs, &decodeThumbnail, kThumbnailSide, kThumbnailBytes, this);
    m_thumbnails->setObjectName(QStringLiteral("graphicsThumbnails"));
    // The first function returns what the store has for a path, the second asks it to make the
    // thumbnail. When one is ready, the signal below tells the model, which closes the loop.
    m_model = new PhotoGridModel([this](const QString& id) { return m_thumbnails->thumbnail(id); },
        [this](const QString& id) { m_thumbnails->request(id); }, this);
    connect(m_thumbnails, &ThumbnailStore::thumbnailReady, m_model, &PhotoGridModel::thumbnailChanged);
    m_watch = new VraxFolderWatch(this);
    connect(m_watch, &VraxFolderWatch::changed, this, &VraxGraphicsPicker::reload);
    build();
    reload();
}

// Defined here because the unique_ptr member needs the full BackgroundJobs type to delete it, and
// the header only declares that type.
VraxGraphicsPicker::~VraxGraphicsPicker() = default;

// Creates the widgets once, without data. reload() fills them, so it can run again and again
// without rebuilding the layout.
void VraxGraphicsPicker::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* title = plainLabel(m_title, this);
    title->setFont(ui::textStyleFont(font(), ui::TextStyle::headline));
    m_count = plainLabel(QString(), this);
    m_count->setFont(ui::textStyleFont(font(), ui::TextStyle::caption));
    m_count->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(m_count);
    column->addLayout(header);

    // Page 0 is the empty state and page 1 the browser. reload() picks between them by these
    // indexes, so the order of the addWidget calls on this stack must stay.
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages, 1);

    // The empty state, with its own way out.
    auto* empty = new QWidget(m_pages);
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setSpacing(8);
    emptyColumn->addStretch(1);
    auto* icon = new QLabel(empty);
    ui::showSymbol(*icon, u"folder.badge.questionmark", 40, QPalette::PlaceholderText);
    icon->setAlignment(Qt::AlignCenter);
    auto* none = plainLabel(QStringLiteral("No categories found"), empty);
    none->setFont(ui::textStyleFont(font(), ui::TextStyle::subheadline));
    none->setAlignment(Qt::AlignCenter);
    m_emptyPath = plainLabel(m_root, empty);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(ui::textStyleFont(font(), ui::TextStyle::caption2).pointSizeF());
    m_emptyPath->setFont(mono);
    m_emptyPath->setForegroundRole(QPalette::PlaceholderText);
    m_emptyPath->setAlignment(Qt::AlignCenter);
    m_emptyPath->setWordWrap(true);
    m_emptyCancel = new QPushButton(QStringLiteral("Cancel"), empty);
    m_emptyCancel->setAutoDefault(false);
    connect(m_emptyCancel, &QPushButton::clicked, this, &QDialog::reject);
    emptyColumn->addWidget(icon);
    emptyColumn->addWidget(none);
    emptyColumn->addWidget(m_emptyPath);
    emptyColumn->addWidget(m_emptyCancel, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    m_pages->addWidget(empty);

    auto* browser = new QWidget(m_pages);
    auto* browserColumn = new QVBoxLayout(browser);
    browserColumn->setContentsMargins(0, 0, 0, 0);
    browserColumn->setSpacing(12);
    auto* categoryRow = new QHBoxLayout;
    categoryRow->setSpacing(8);
    auto* categoryLabel = plainLabel(QStringLiteral("Category:"), browser);
    QFont bold = ui::textStyleFont(font(), ui::TextStyle::subheadline);
    bold.setBold(true);
    categoryLabel->setFont(bold);
    m_categoryMenu = new QComboBox(browser);
    m_categoryMenu->setAccessibleName(QStringLiteral("Category"));
    m_categoryMenu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The activated signal comes from the user's choice alone, not from changes made in code. With
    // currentIndexChanged, the clear and refill in reload() would call pickCategory(), which calls
    // reload() again.
    connect(m_categoryMenu, &QComboBox::activated, this,
        [this](int index) { pickCategory(m_categoryMenu->itemText(index)); });
    categoryRow->addWidget(categoryLabel);
    categoryRow->addWidget(m_categoryMenu);
    categoryRow->addStretch(1);
    browserColumn->addLayout(categoryRow);
    browserColumn->addWidget(ui::divider(browser));

    PhotoGrid::Options options;
    options.minimumCellSize = 140;
    options.cellSpacing = 12;
    options.cornerRadius = 6;
    options.aspectRatio = 1;
    options.cellContentMode = PhotoGrid::ContentMode::fit;
    m_grid = new PhotoGrid(m_model, options, browser);
    m_grid->setObjectName(QStringLiteral("graphicsGrid"));
    // The item id is the file path set in refreshGrid(), so it can go straight to choose().
    m_grid->setOnTap([this](const PhotoGridItem& item) { choose(item.id); });
    m_grid->setCellOverlay([this](QPainter& painter, const QRectF& tile, const QModelIndex& index) {
        if (index.data(PhotoGridModel::OverlayRole).toInt() != kChosenOverlay)
            return;
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
        painter.setBrush(Qt::NoBrush);
        // The 3 pixel pen is centred on its path. An inset of 1.5 puts the frame's outer edge on
        // the tile's edge: a tile 140 wide gives a path 137 wide, and half the pen on either side
        // brings it back to 140.
        painter.drawRoundedRect(tile.adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
        painter.restore();
    });
    browserColumn->addWidget(m_grid, 1);
    browserColumn->addWidget(ui::divider(browser));

    auto* footer = new QHBoxLayout;
    auto* chosen = new QVBoxLayout;
    chosen->setSpacing(1);
    m_chosenName = plainLabel(QString(), browser);
    m_chosenName->setObjectName(QStringLiteral("chosenName"));
    QFont boldCaption = ui::textStyleFont(font(), ui::TextStyle::caption);
    boldCaption.setBold(true);
    m_chosenName->setFont(boldCaption);
    m_chosenName->setMinimumWidth(80);
    m_chosenSize = plainLabel(QString(), browser);
    m_chosenSize->setFont(ui::textStyleFont(font(), ui::TextStyle::caption2));
    m_chosenSize->setForegroundRole(QPalette::PlaceholderText);
    m_hint = plainLabel(QStringLiteral("Click a thumbnail to select."), browser);
    m_hint->setFont(ui::textStyleFont(font(), ui::TextStyle::caption));
    m_hint->setForegroundRole(QPalette::PlaceholderText);
    chosen->addWidget(m_chosenName);
    chosen->addWidget(m_chosenSize);
    chosen->addWidget(m_hint);
    footer->addLayout(chosen, 1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), browser);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    // Push buttons in a dialog are auto-default unless told otherwise, and a focused Cancel would
    // then take Enter. With this off, Enter goes to the confirm button, the default set below.
    m_cancel->setAutoDefault(false);
    m_confirm = new QPushButton(m_confirmLabel, browser);
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    m_confirm->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &VraxGraphicsPicker::confirm);
    footer->addWidget(m_cancel);
    footer->addWidget(m_confirm);
    browserColumn->addLayout(footer);
    m_pages->addWidget(browser);
}

QStringList VraxGraphicsPicker::categories() const
{
    return VraxGraphicsCatalog::categories(m_root);
}

// Works from the folders and the stored name at the time of the call, while itemPaths() returns
// the list of the last reload(). The two can differ until the next reload.
QString VraxGraphicsPicker::currentCategory() const
{
    return VraxGraphicsCatalog::currentCategory(
        categories(), m_defaults.stringValue(QString::fromLatin1(VraxGraphicsCatalog::kCategoryKey)));
}

QStringList VraxGraphicsPicker::itemPaths() const
{
    return m_items;
}

// Looks in the cache and starts no read. No value means either not read yet or not readable.
std::optional<QSize> VraxGraphicsPicker::pixelSize(const QString& path) const
{
    const auto it = m_pixelSizes.constFind(path);
    return it != m_pixelSizes.constEnd() ? std::optional(*it) : std::nullopt;
}

// Lists the category names once and uses that list for the page, the menu and the current
// category, so the three agree. m_pending is left alone, so a choice survives a reload;
// pickCategory() is what clears it.
void VraxGraphicsPicker::reload()
{
    const QStringList names = categories();
    const QString current = VraxGraphicsCatalog::currentCategory(
        names, m_defaults.stringValue(QString::fromLatin1(VraxGraphicsCatalog::kCategoryKey)));
    m_pages->setCurrentIndex(names.isEmpty() ? 0 : 1);
    m_categoryMenu->clear();
    m_categoryMenu->addItems(names);
    // With no current category indexOf() gives -1, which leaves the menu without a selection.
    m_categoryMenu->setCurrentIndex(int(names.indexOf(current)));
    m_items = VraxGraphicsCatalog::items(m_root, current);
    // The root is watched for categories that come and go, the current folder for its files. Root
    // "/g" with category "Logos" watches "/g" and "/g/Logos"; with no category, just "/g".
    m_watch->watch(current.isEmpty() ? QStringList{m_root} : QStringList{m_root, m_root + QLatin1Char('/') + current});
    m_count->setVisible(!current.isEmpty());
    m_count->setText(VraxGraphicsCatalog::itemCount(m_items.size()));
    refreshGrid();
    refreshFooter();
}

void VraxGraphicsPicker::refreshGrid()
{
    std::vector<PhotoGridItem> cells;
    cells.reserve(std::size_t(m_items.size()));
    // An empty optional equals no path, so without a choice no cell gets the overlay or the
    // selected flag.
    for (const QString& path : m_items)
        cells.push_back(
            {path, VraxGraphicsCatalog::displayName(path), m_pending == path ? kChosenOverlay : 0, m_pending == path});
    m_model->setItems(std::move(cells));
}

void VraxGraphicsPicker::refreshFooter()
{
    const bool chosen = m_pending.has_value();
    m_chosenName->setVisible(chosen);
    m_hint->setVisible(!chosen);
    m_confirm->setEnabled(chosen);
    if (chosen) {
        const QString label = VraxGraphicsCatalog::chosenLabel(*m_pending);
        // The label may not have its final width yet, so at least 80 pixels are used, the same as
        // its minimum width: 50 becomes 80, and 300 stays 300. The tooltip below keeps the full
        // text.
        m_chosenName->setText(
            m_chosenName->fontMetrics().elidedText(label, Qt::ElideMiddle, std::max(80, m_chosenName->width())));
        m_chosenName->setToolTip(ui::plainToolTip(label));
    }
    // Right after a first choice the size is usually unknown and its line stays hidden.
    // loadPixelSize() calls this method again once the size is in the cache.
    const auto size = chosen ? pixelSize(*m_pending) : std::nullopt;
    m_chosenSize->setVisible(size.has_value());
    if (size)
        m_chosenSize->setText(VraxGraphicsCatalog::dimensionString(QSizeF(*size)));
}

void VraxGraphicsPicker::pickCategory(const QString& name)
{
    // The name is stored first because reload() reads the category back from the defaults, and
    // would otherwise list the old one. The choice is cleared before the reload too, so grid and
    // footer are redrawn without it.
    m_defaults.setValue(QString::fromLatin1(VraxGraphicsCatalog::kCategoryKey), name);
    m_pending.reset();
    reload();
}

// Marks the cell and enables the confirm button at once, without waiting for the pixel size, which
// is started last.
void VraxGraphicsPicker::choose(const QString& path)
{
    m_pending = path;
    refreshGrid();
    refreshFooter();
    loadPixelSizeIfNeeded(path);
}

// The path is written before accept(), so code that reacts to the dialog closing already finds the
// new value. Without a write function the dialog just closes.
void VraxGraphicsPicker::confirm()
{
    if (!m_pending)
        return;
    if (m_selectedPath.write)
        m_selectedPath.write(QDir::cleanPath(*m_pending));
    accept();
}

// Failed reads are not cached, so choosing such a file again tries once more. Two quick choices of
// one file can both start a read; the second result just overwrites an equal entry.
void VraxGraphicsPicker::loadPixelSizeIfNeeded(const QString& path)
{
    if (m_pixelSizes.contains(path))
        return;
    m_scope.spawn(loadPixelSize(path));
}

// The path is taken by value because the coroutine goes on after its caller has returned, when a
// reference could dangle. The job has its own copy for the same reason. What follows the co_await
// touches widgets and the cache, so it must run on the GUI thread.
Co::Task<> VraxGraphicsPicker::loadPixelSize(QString path)
{
    auto job = [path] { return readPixelSize(path); };
    const std::optional<QSize> size = co_await Co::runOn(*m_jobs, this, job);
    if (size) {
        m_pixelSizes.insert(path, *size);
        // The choice may have moved on during the read. If a.png is chosen and then b.png, the
        // late size of a.png is cached but the footer is left to b.png.
        if (m_pending == path)
            refreshFooter();
    }
    emit pixelSizeRead(path);
}

void VraxGraphicsPicker::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The constructor has already listed the folders, but the dialog may be shown much later or
    // more than once, so they are read again here.
    reload();
}
