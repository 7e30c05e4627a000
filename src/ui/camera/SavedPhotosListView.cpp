/*
 * Shows a list of photo files as a thumbnail grid, or a placeholder page when the list is empty,
 * and opens one paging detail view on a click. Grid ids join position and path: the model passes
 * the path part to the thumbnail store, whose ready signal is turned back into ids. setPhotoPaths
 * is the single entry for list changes and also feeds an open detail view.
 */
#include "ui/camera/SavedPhotosListView.h"

#include "foundation/PlatformImage.h"
#include "foundation/ThumbnailStore.h"
#include "foundation/async/JobQueue.h"
#include "media/detail/TetheredPhotoInfo.h"
#include "presentation/PhotoGridModel.h"
#include "ui/common/Icons.h"
#include "ui/common/TextStyles.h"
#include "ui/common/ThemePalette.h"
#include "ui/detail/PhotoFilePages.h"
#include "ui/detail/PhotoPagesSheet.h"
#include "ui/photogrid/PhotoGrid.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// A photo is read whole to be decoded; a huge file named like one keeps the placeholder.
constexpr qint64 kMaxPhotoFileBytes = 256ll * 1024 * 1024;

} // namespace

std::optional<QImage> SavedPhotosListView::photoThumbnail(const QString& path, int maxSide)
{
    QFile file(path);
    // The size is checked before readAll, so an oversized file is never loaded into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPhotoFileBytes)
        return std::nullopt;
    return PlatformImage::thumbnail(file.readAll(), maxSide);
}

SavedPhotosListView::SavedPhotosListView(QStringList photoPaths, QWidget* parent)
    : QDialog(parent)
    , m_jobs(std::make_unique<BackgroundJobs>(2))
    , m_thumbnails(
          std::make_unique<ThumbnailStore>(*m_jobs, photoThumbnail, kThumbnailPixels, kThumbnailCacheBytes, this))
    , m_done(new QPushButton(QStringLiteral("Done"), this))
{
    // Also a child, found by name; held here it is gone before the sheet's children are.
    m_thumbnails->setObjectName(QStringLiteral("thumbnailStore"));
    m_done->setObjectName(QStringLiteral("doneButton"));
    setMinimumSize(480, 400);
    resize(720, 600);

    auto* column = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    m_title = new QLabel(this);
    QFont headline = ui::textStyleFont(m_title->font(), ui::TextStyle::headline);
    m_title->setFont(headline);
    bar->addWidget(m_title);
    bar->addStretch();
    // Return in the dialog presses this button, which closes the sheet.
    m_done->setDefault(true);
    bar->addWidget(m_done);
    column->addLayout(bar);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);

    m_content = new QStackedWidget(this);
    auto* empty = new QWidget(m_content);
    auto* stack = new QVBoxLayout(empty);
    stack->setSpacing(12);
    stack->addStretch();
    auto* symbol = new QLabel(empty);
    ui::showSymbol(*symbol, u"photo.on.rectangle.angled", 48, QPalette::PlaceholderText);
    auto* heading = new QLabel(QStringLiteral("No photos yet"), empty);
    heading->setFont(headline);
    auto* hint = new QLabel(QStringLiteral("Captured photos will appear here"), empty);
    hint->setFont(ui::textStyleFont(hint->font(), ui::TextStyle::subheadline));
    ui::followTextColor(*hint, &ThemePalette::tertiaryText);
    for (QLabel* label : {symbol, heading, hint})
        stack->addWidget(label, 0, Qt::AlignHCenter);
    stack->addStretch();
    m_content->addWidget(empty);

    // A path listed twice keeps one cell per entry: the key is the position as well.
    m_model = new PhotoGridModel([this](const QString& id) { return m_thumbnails->thumbnail(id.section(u'\n', 1)); },
        [this](const QString& id) { m_thumbnails->request(id.section(u'\n', 1)); }, this);
    // The store knows paths only, so one finished thumbnail is reported for each position that
    // lists the path. With the same file at 0 and 3, both cells are refreshed.
    connect(m_thumbnails.get(), &ThumbnailStore::thumbnailReady, this, [this](const QString& path) {
        for (int i = 0; i < m_paths.size(); ++i)
            if (m_paths.at(i) == path)
                m_model->thumbnailChanged(QString::number(i) + QLatin1Char('\n') + path);
    });
    m_grid = new PhotoGrid(m_model, PhotoGrid::Options(), m_content);
    m_grid->setObjectName(QStringLiteral("grid"));
    m_grid->setOnTap([this](const PhotoGridItem& item) { select(item.id.section(u'\n', 1)); });
    m_content->addWidget(m_grid);
    column->addWidget(m_content, 1);
    // Must come last: it writes to the title, the model and the page stack created above.
    setPhotoPaths(std::move(photoPaths));
}

void SavedPhotosListView::setPhotoPaths(QStringList photoPaths)
{
    m_paths = std::move(photoPaths);
    setWindowTitle(QStringLiteral("Saved Photos (") + QString::number(m_paths.size()) + QLatin1Char(')'));
    m_title->setText(windowTitle());
    std::vector<PhotoGridItem> items;
    // The id for path /p/a.jpg at position 2 is "2", a newline, then /p/a.jpg. Readers take
    // everything after the first newline, so a path that itself contains a newline stays whole.
    for (int i = 0; i < m_paths.size(); ++i)
        items.push_back({QString::number(i) + QLatin1Char('\n') + m_paths.at(i), std::nullopt, 0});
    m_model->setItems(std::move(items));
    // Page 0 is the placeholder and page 1 the grid, in the order the constructor added them.
    m_content->setCurrentIndex(m_paths.isEmpty() ? 0 : 1);
    if (m_detail)
        m_detail->setPaths(m_paths);
}

// Defined here because the header only forward-declares the types held by unique_ptr, and deleting
// them needs the full definitions. Members go in reverse order of declaration, so the thumbnail
// store is destroyed before the job queue it refers to.
SavedPhotosListView::~SavedPhotosListView() = default;

void SavedPhotosListView::select(const QString& path)
{
    const int index = int(m_paths.indexOf(path));
    if (index < 0)
        return;
    // With a detail view already open, only its page changes; no second sheet is stacked on top.
    if (m_detail) {
        m_detail->sheet()->setPresentedIndex(index);
        return;
    }
    m_detail = new PhotoFilePages(m_paths, index, this, &TetheredPhotoInfo::savedPhoto);
    m_detail->setObjectName(QStringLiteral("photoPages"));
    PhotoPagesSheet* sheet = m_detail->sheet();
    sheet->setMinimumSize(600, 500);
    sheet->resize(900, 700);
    connect(sheet, &QDialog::finished, this, [this] {
        // Closing drops the page and its picture.
        if (m_detail)
            m_detail->deleteLater();
        // Cleared without waiting for the deferred deletion, so a select() arriving before it
        // builds a new view instead of steering the closed one.
        m_detail = nullptr;
    });
    sheet->open();
}
