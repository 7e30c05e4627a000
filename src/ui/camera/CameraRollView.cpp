/*
 * Shows the camera manager's item list as a count, a thumbnail grid and a paged inspector, and
 * starts the download of the whole card. The view keeps no list of its own: update, the grid's
 * thumbnail lookup and the inspector's callbacks each read items() anew, and itemsChanged drives
 * update. A click on a cell goes through inspect to the sheet. The download goes from
 * askDownloadAll through the confirmation to startDownloadAll, and m_downloadingAll stays set
 * until the card reports that it is done.
 */
#include "ui/camera/CameraRollView.h"

#include "camera/CameraRollAccess.h"
#include "presentation/PhotoGridModel.h"
#include "ptp/PTPCameraManaging.h"
#include "ui/common/BusySpinner.h"
#include "ui/common/Icons.h"
#include "ui/common/TextStyles.h"
#include "ui/common/ThemePalette.h"
#include "ui/detail/PhotoPagesSheet.h"
#include "ui/photogrid/PhotoGrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

QString CameraRollView::countText(int count)
{
    return QString::number(count) + QStringLiteral(" item") + (count == 1 ? QString() : QStringLiteral("s"))
        + QStringLiteral(" on camera");
}

QString CameraRollView::confirmTitle(int count)
{
    return QStringLiteral("Download all ") + QString::number(count) + QStringLiteral(" items from the camera?");
}

CameraRollView::CameraRollView(PTPCameraManaging& camera, CameraRollAccess& card, QWidget* parent)
    : QWidget(parent)
    , m_camera(camera)
    , m_card(card)
    , m_bar(new QWidget(this))
    , m_count(new QLabel(m_bar))
    , m_downloadAll(ui::withSymbol(new QPushButton(QStringLiteral("Download All"), m_bar), u"arrow.down.circle"))
    , m_content(new QStackedWidget(this))
{
    m_downloadAll->setObjectName(QStringLiteral("downloadAllButton"));
    m_bar->setObjectName(QStringLiteral("downloadBar"));
    ui::paintRaisedSurface(*m_bar, 0);
    m_count->setFont(ui::textStyleFont(m_count->font(), ui::TextStyle::subheadline));
    ui::followTextColor(*m_count, &ThemePalette::secondaryText);
    // Hidden until setDownloadingAll shows it in the button's place.
    m_spinner = new ui::SpinnerWidget(m_bar);
    m_spinner->setObjectName(QStringLiteral("downloadSpinner"));
    m_spinner->hide();
    auto* bar = new QHBoxLayout(m_bar);
    // Room on the right for the camera sheet's close button, which floats over that corner.
    bar->setContentsMargins(12, 8, 56, 8);
    bar->addWidget(m_count);
    bar->addStretch();
    bar->addWidget(m_spinner);
    bar->addWidget(m_downloadAll);
    connect(m_downloadAll, &QPushButton::clicked, this, &CameraRollView::askDownloadAll);

    auto* empty = new QWidget(m_content);
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setContentsMargins(20, 60, 20, 20);
    emptyColumn->setSpacing(10);
    auto* symbol = new QLabel(empty);
    ui::showSymbol(*symbol, u"photo.on.rectangle.angled", 56, QPalette::PlaceholderText);
    auto* title = new QLabel(QStringLiteral("No images"), empty);
    QFont titleFont = ui::textStyleFont(title->font(), ui::TextStyle::title2);
    titleFont.setBold(true);
    title->setFont(titleFont);
    auto* description = new QLabel(QStringLiteral("Images from the camera's memory card will appear here"), empty);
    ui::followTextColor(*description, &ThemePalette::secondaryText);
    for (QLabel* label : {symbol, title, description})
        emptyColumn->addWidget(label, 0, Qt::AlignHCenter);
    emptyColumn->addStretch();

    // The model asks for pictures by cell id, which is the row, a newline and the item's id, as
    // built in update. For "3\nIMG_7.JPG" section 0 gives row 3. The row is looked up in the list
    // as it is now, which may have become shorter since the cell was made, hence the range check.
    // A null thumbnail is reported as none.
    m_model = new PhotoGridModel(
        [this](const QString& id) -> std::optional<QImage> {
            const std::vector<CameraItem> items = m_camera.items();
            const std::size_t row = id.section(u'\n', 0, 0).toULong();
            if (row >= items.size() || items[row].thumbnail.isNull())
                return std::nullopt;
            return items[row].thumbnail;
        },
        [](const QString&) {}, // thumbnails come with the manager's list
        this);
    m_grid = new PhotoGrid(m_model, PhotoGrid::Options(), m_content);
    m_grid->setObjectName(QStringLiteral("grid"));
    // Everything after the first newline is the item's own id, so the row prefix is dropped before
    // inspect compares it.
    m_grid->setOnTap([this](const PhotoGridItem& item) { inspect(item.id.section(u'\n', 1)); });
    // The order of these two calls matters: update picks page 0 for the empty text and page 1 for
    // the grid.
    m_content->addWidget(empty);
    m_content->addWidget(m_grid);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_bar);
    column->addWidget(m_content, 1);
    setMinimumSize(480, 600);

    connect(&m_camera, &PTPCameraManaging::itemsChanged, this, &CameraRollView::update);
    // The first fill comes last because it uses the bar, both pages, the model and the grid.
    update();
}

bool CameraRollView::showsGrid() const
{
    return m_content->currentWidget() == m_grid;
}

QString CameraRollView::countLabelText() const
{
    return m_count->text();
}

// Rebuilds everything from the manager's present list. It hides QWidget::update, so a plain
// update() in this class reloads the list and does not just repaint.
void CameraRollView::update()
{
    const std::vector<CameraItem> items = m_camera.items();
    const int count = int(items.size());
    // With no items the whole bar goes, and "Download All" with it, so the button is never offered
    // for an empty card.
    m_bar->setVisible(count > 0);
    m_count->setText(countText(count));
    m_content->setCurrentIndex(count > 0 ? 1 : 0);
    // Cells keyed by position too: a camera may report one name twice.
    std::vector<PhotoGridItem> cells;
    // Two files both called IMG_1.JPG at rows 0 and 4 get the ids "0\nIMG_1.JPG" and
    // "4\nIMG_1.JPG", which stay distinct.
    for (int i = 0; i < count; ++i)
        cells.push_back({QString::number(i) + QLatin1Char('\n') + items[std::size_t(i)].id, std::nullopt, 0});
    m_model->setItems(std::move(cells));
    // A thumbnail is not part of its cell, so one that came in later leaves the cells equal. The
    // repaint makes the grid look the pictures up again.
    m_grid->viewport()->update();
    // An open inspector reads the same list through its callbacks and has to be told that it
    // changed.
    if (m_inspector)
        m_inspector->refresh();
}

void CameraRollView::inspect(const QString& id)
{
    const std::vector<CameraItem> items = m_camera.items();
    const auto found = std::find_if(items.begin(), items.end(), [&](const CameraItem& item) { return item.id == id; });
    // The item may have left the list since the cell was drawn; then the click does nothing.
    if (found == items.end())
        return;
    m_inspectedIndex = int(found - items.begin());
    // Only one inspector exists at a time: an open one is moved to the item instead of a second
    // being stacked on it.
    if (m_inspector) {
        m_inspector->setPresentedIndex(m_inspectedIndex);
        return;
    }
    PhotoPagesSheet::Source source;
    // The callbacks fetch the list on each call, so the sheet follows a list that grows or shrinks
    // while it is open. An index passed to the other two must be below the current count, since
    // at() throws beyond it.
    source.count = [this] { return int(m_camera.items().size()); };
    source.infoFor = [this](int i) -> std::optional<UnifiedPhotoInfo> {
        return m_card.unifiedInfo(m_camera.items().at(std::size_t(i)));
    };
    source.thumbnailFor = [this](int i) -> std::optional<QImage> {
        const QImage image = m_camera.items().at(std::size_t(i)).thumbnail;
        return image.isNull() ? std::nullopt : std::optional<QImage>(image);
    };
    m_inspector = new PhotoPagesSheet(std::move(source), m_inspectedIndex, this);
    m_inspector->setObjectName(QStringLiteral("inspector"));
    // The sheet deletes itself when closed, and the QPointer then turns null, which lets the next
    // click make a new one.
    m_inspector->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_inspector, &PhotoPagesSheet::presentedIndexChanged, this,
        [this](std::optional<int> index) { m_inspectedIndex = index; });
    // However the sheet ends, no item counts as inspected any more.
    connect(m_inspector, &QDialog::finished, this, [this] { m_inspectedIndex.reset(); });
    m_inspector->open();
}

void CameraRollView::askDownloadAll()
{
    // Neither a running download nor an open question may be doubled. m_confirm is a QPointer and
    // becomes null once the closed box is deleted.
    if (m_downloadingAll || m_confirm)
        return;
    const int count = int(m_camera.items().size());
    m_confirm = new QMessageBox(QMessageBox::NoIcon, QString(), confirmTitle(count), QMessageBox::NoButton, this);
    m_confirm->setObjectName(QStringLiteral("downloadAllQuestion"));
    m_confirm->setTextFormat(Qt::PlainText);
    m_confirm->setInformativeText(
        QStringLiteral("This pulls every photo on the SD card over USB. Existing files won't be re-downloaded."));
    QPushButton* download = m_confirm->addButton(QStringLiteral("Download All"), QMessageBox::AcceptRole);
    m_confirm->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    m_confirm->setAttribute(Qt::WA_DeleteOnClose);
    // Only the accept button starts the download; Cancel or closing the box leaves everything as
    // it was.
    connect(m_confirm, &QMessageBox::buttonClicked, this, [this, download](QAbstractButton* clicked) {
        if (clicked == download)
            startDownloadAll();
    });
    m_confirm->open();
}

void CameraRollView::startDownloadAll()
{
    // Set before the card is asked, so that a completion arriving during the call itself still has
    // the last word and brings the button back. The check against a second run sits in
    // askDownloadAll, not here.
    setDownloadingAll(true);
    m_card.downloadAllItems(this, [this] { setDownloadingAll(false); });
}

// Keeps the flag, the button and the spinner in step; change the flag only through here.
void CameraRollView::setDownloadingAll(bool on)
{
    m_downloadingAll = on;
    m_downloadAll->setVisible(!on);
    m_downloadAll->setEnabled(!on);
    m_spinner->setVisible(on);
}
