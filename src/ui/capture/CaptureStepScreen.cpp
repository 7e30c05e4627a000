/*
 * Lays out the capturing step as a column: codes and counts, the photo thumbnails, then the
 * buttons. The owner pushes facts in through setState (texts and flags) and setPhotos (pictures)
 * and hears back through signals; a button press changes nothing here by itself. Thumbnails are
 * cached by photo id between calls of setPhotos, so a new shot costs one scaling and not the whole
 * session's. The photo count is held outside the state, so both ways in can write the count line.
 */
#include "ui/capture/CaptureStepScreen.h"

#include "ui/capture/CleanupSheetParts.h"
#include "ui/common/Icons.h"
#include "ui/common/PlainLabel.h"
#include "ui/common/TextStyles.h"
#include "ui/common/ThemedButton.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace {

// Side of a photo's picture in logical pixels. The grid cell derives from it: 110 + 16 makes it
// 126 wide, and 110 + 28 makes it 138 high, which leaves room for the file name.
constexpr int kThumbnail = 110;

// The minimum height comes from the button's own size hint, so a hint of 24 gives 32.
QPushButton* quietButton(const QString& text, QStringView symbol, QWidget* parent)
{
    auto* button = new QPushButton(ui::symbolIcon(symbol), text, parent);
    button->setMinimumHeight(button->sizeHint().height() + 8);
    return button;
}

} // namespace

CaptureStepScreen::CaptureStepScreen(QWidget* parent)
    : QWidget(parent)
    , m_codesLabel(new QLabel(this))
    , m_codes(ui::plainLabel({}, this))
    , m_count(new QLabel(this))
    , m_cameraStatus(ui::plainLabel({}, this))
    , m_list(new QListWidget(this))
    , m_takePhoto(new ThemedButton(QStringLiteral("Take Photo"), this))
    , m_cameraWindow(quietButton(QStringLiteral("Camera Window"), u"camera.fill", this))
    , m_done(quietButton(QStringLiteral("Done Session"), u"checkmark.seal", this))
    , m_signOut(quietButton(QStringLiteral("Sign Out"), u"rectangle.portrait.and.arrow.right", this))
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* codes = new QVBoxLayout;
    codes->setSpacing(2);
    QFont caption = ui::textStyleFont(font(), ui::TextStyle::caption);
    caption.setBold(true);
    m_codesLabel->setFont(caption);
    codes->addWidget(m_codesLabel);
    QFont value = ui::textStyleFont(font(), ui::TextStyle::title2);
    value.setBold(true);
    m_codes->setFont(value);
    m_codes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    codes->addWidget(m_codes);
    header->addLayout(codes, 1);
    auto* counts = new QVBoxLayout;
    counts->setSpacing(2);
    m_count->setFont(ui::textStyleFont(font(), ui::TextStyle::subheadline));
    counts->addWidget(m_count, 0, Qt::AlignRight);
    m_cameraStatus->setFont(ui::textStyleFont(font(), ui::TextStyle::caption));
    counts->addWidget(m_cameraStatus, 0, Qt::AlignRight);
    header->addLayout(counts);
    column->addLayout(header);

    m_list->setViewMode(QListView::IconMode);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setMovement(QListView::Static);
    m_list->setIconSize(QSize(kThumbnail, kThumbnail));
    m_list->setGridSize(QSize(kThumbnail + 16, kThumbnail + 28));
    m_list->setUniformItemSizes(true);
    m_list->setTextElideMode(Qt::ElideMiddle);
    m_list->setFont(ui::textStyleFont(font(), ui::TextStyle::caption2));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    column->addWidget(m_list, 1);

    m_takePhoto->setIcon(ui::symbolIcon(u"camera.fill"));
    column->addWidget(m_takePhoto, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(m_cameraWindow);
    row->addWidget(m_done);
    column->addLayout(row);
    column->addWidget(m_signOut);

    connect(m_takePhoto, &ThemedButton::clicked, this, &CaptureStepScreen::takePhotoRequested);
    connect(m_cameraWindow, &QPushButton::clicked, this, &CaptureStepScreen::cameraWindowRequested);
    connect(m_done, &QPushButton::clicked, this, &CaptureStepScreen::endSessionRequested);
    connect(m_signOut, &QPushButton::clicked, this, &CaptureStepScreen::signOutRequested);
    // The row can stand for the photo's index because setPhotos adds items in the order of its
    // vector and the list is neither sorted nor movable.
    connect(m_list, &QListWidget::itemDoubleClicked, this,
        [this](QListWidgetItem* item) { emit photoActivated(m_list->row(item)); });
    // Applies the default state, so the sign-out button and the empty camera line are hidden
    // before the first setState.
    refresh();
}

void CaptureStepScreen::setState(const State& state)
{
    if (m_refreshed && state == m_state)
        return;
    m_state = state;
    refresh();
}

// Rebuilds the list from nothing but reuses the thumbnails of photos seen before. The selection is
// carried over by photo id, because rows shift when photos come or go.
void CaptureStepScreen::setPhotos(const std::vector<CapturedPhoto>& photos)
{
    // Must be read before clear(), which deletes the items. With no current item this is the null
    // id.
    const QUuid current = m_list->currentItem() ? m_list->currentItem()->data(Qt::UserRole).toUuid() : QUuid();
    m_list->clear();
    QSet<QUuid> shown;
    for (const CapturedPhoto& photo : photos) {
        auto thumbnail = m_thumbnails.find(photo.id);
        // A photo new to the cache is first shrunk to cover a square of 220, twice the cell's
        // side: 3000 by 2000 becomes 330 by 220. The square thumbnail is made from that copy.
        if (thumbnail == m_thumbnails.end()) {
            // The cell is drawn from a small copy; the photo itself stays with its owner.
            const QImage small = photo.image.scaled(
                QSize(kThumbnail, kThumbnail) * 2, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            thumbnail = m_thumbnails.insert(
                photo.id, QPixmap::fromImage(cleanup::squareThumbnail(small, kThumbnail, devicePixelRatioF())));
        }
        auto* item = new QListWidgetItem(QIcon(*thumbnail), QFileInfo(photo.fileURL).fileName(), m_list);
        item->setData(Qt::UserRole, photo.id);
        item->setToolTip(photo.fileURL);
        if (photo.id == current)
            m_list->setCurrentItem(item);
        shown.insert(photo.id);
    }
    // Drops the thumbnails of photos that have left, so the cache does not grow from session to
    // session. erase() returns the next position, as an erased iterator cannot be advanced.
    for (auto it = m_thumbnails.begin(); it != m_thumbnails.end();)
        it = shown.contains(it.key()) ? std::next(it) : m_thumbnails.erase(it);
    m_photoCount = static_cast<int>(photos.size());
    m_count->setText(QStringLiteral("%1 photo%2").arg(m_photoCount).arg(cleanup::plural(m_photoCount)));
    refreshButtons();
}

void CaptureStepScreen::refresh()
{
    m_refreshed = true;
    m_codesLabel->setText(m_state.codesLabel);
    m_codes->setText(m_state.codes);
    m_cameraStatus->setText(m_state.cameraStatus);
    m_cameraStatus->setVisible(!m_state.cameraStatus.isEmpty());
    m_count->setText(QStringLiteral("%1 photo%2").arg(m_photoCount).arg(cleanup::plural(m_photoCount)));
    m_signOut->setVisible(m_state.deferredEntry);
    refreshButtons();
}

void CaptureStepScreen::refreshButtons()
{
    m_takePhoto->setEnabled(m_state.takePhotoEnabled);
}
