#include "ui/capture/CaptureScreen.h"

#include "presentation/ThemeColors.h"
#include "ui/capture/CaptureOptionsPanels.h"
#include "ui/capture/CaptureViewStylePicker.h"
#include "ui/capture/CapturedPhotoSpotlightView.h"
#include "workflow/SlotRenderScheduler.h"

#include "foundation/PlatformImage.h"
#include "foundation/ThumbnailStore.h"
#include "presentation/PhotoGridModel.h"
#include "presentation/ThemeManager.h"
#include "service/LoginController.h"
#include "templates/VraxPathBinding.h"
#include "ui/common/ButtonFamily.h"
#include "ui/common/Configurable.h"
#include "ui/common/Icons.h"
#include "ui/common/TextStyles.h"
#include "ui/common/ThemePalette.h"
#include "ui/photogrid/PhotoGrid.h"
#include "ui/templates/VraxTemplateSidebar.h"
#include "workflow/CaptureScreenModel.h"
#include "workflow/CaptureWorkflow.h"

#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kHeaderHeight = 62;

QColor toneColor(StatusPiece::Tone tone, const ThemePalette& colours)
{
    switch (tone) {
    case StatusPiece::Tone::primary: return colours.foreground;
    case StatusPiece::Tone::dim: return colours.secondaryText;
    case StatusPiece::Tone::red: return colours.errorText;
    case StatusPiece::Tone::orange: return colours.warningText;
    case StatusPiece::Tone::blue: return colours.activeText;
    case StatusPiece::Tone::green: return colours.successText;
    }
    return {};
}

QString rich(const QList<StatusPiece>& pieces, const ThemePalette& palette)
{
    QStringList parts;
    for (const StatusPiece& piece : pieces) {
        const QString text = piece.text.toHtmlEscaped();
        // The primary colour is left to the label, so a theme change needs no new text.
        const QString color = piece.tone == StatusPiece::Tone::primary
            ? QString()
            : QStringLiteral("color:%1;").arg(toneColor(piece.tone, palette).name());
        parts << QStringLiteral("<span style=\"%1%2\">%3</span>")
                     .arg(color, piece.bold ? QStringLiteral("font-weight:600") : QString(), text);
    }
    return parts.join(QLatin1Char(' '));
}

/// The header's small icon buttons: 26 by 24 on a rounded rectangle.
QToolButton* iconButton(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setFixedSize(26, 24);
    button->setIconSize(QSize(12, 12));
    button->setAutoRaise(true);
    button->setCheckable(false);
    return button;
}

void styleIconButton(QToolButton* button, QStringView symbol, bool on, const QString& accessible)
{
    button->setIcon(ui::symbolIcon(symbol, *button));
    button->setAccessibleName(accessible);
    button->setToolTip(accessible);
    // On, the symbol stands on the selection colour and takes the selection's ink.
    ui::followStyleSheet(*button, [on](const ThemePalette& colours) {
        return QStringLiteral("QToolButton{background:%1;color:%2;border-radius:5px;}")
            .arg(ui::styleSheetColor(on ? colours.selection : withOpacity(colours.veil, 0.08)),
                (on ? colours.selectionForeground : colours.foreground).name());
    });
}

QPushButton* barButton(const QString& text, QStringView symbol, QColor ThemePalette::*tint, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    if (!symbol.isEmpty())
        button->setIcon(ui::symbolIcon(symbol, *button));
    button->setMinimumHeight(button->sizeHint().height() + 16);
    if (tint)
        ui::followFilledLook(*button, tint);
    return button;
}

} // namespace

// ---- Overlay button ---------------------------------------------------------------------

CaptureOverlayButton::CaptureOverlayButton(const QString& text, QStringView symbol, QColor tint, QWidget* parent)
    : QAbstractButton(parent)
    , m_tint(tint)
{
    setText(text);
    setIcon(ui::symbolIcon(symbol, *this));
    setIconSize(QSize(16, 16));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize CaptureOverlayButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text()) + iconSize().width() + 40, metrics.height() + 20);
}

double CaptureOverlayButton::drawOpacity() const
{
    if (!isEnabled())
        return ui::ButtonFamily::kDisabledOpacity;
    return isDown() ? 0.6 : 1.0;
}

void CaptureOverlayButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(drawOpacity());
    // The family's panel; a tint colours its edge.
    ButtonColors colours = buttonColors(ThemeManager::shared().current(), ButtonRole::normal);
    if (m_tint.isValid())
        colours.outline = m_tint;
    ui::ButtonFamily::paintPanel(painter, QRectF(rect()), colours, underMouse() && isEnabled());
    const QFontMetrics metrics(font());
    const int width = iconSize().width() + 6 + metrics.horizontalAdvance(text());
    int x = (this->width() - width) / 2;
    icon().paint(&painter, QRect(x, (height() - iconSize().height()) / 2, iconSize().width(), iconSize().height()));
    x += iconSize().width() + 6;
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(QRect(x, 0, this->width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

namespace {

// The account's banner: at most 120 px high and never wider than the screen, its proportions
// kept, so a narrow window shows all of it rather than its middle.
class BannerPicture final : public QWidget {
public:
    static constexpr int kMaxHeight = 120;
    static constexpr int kGap = 8;

    using QWidget::QWidget;

    void setImage(const QImage& image)
    {
        m_image = QPixmap::fromImage(image);
        m_scaled = {};
        updateGeometry();
        update();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return shownSize(width).height() + kGap; }
    QSize sizeHint() const override
    {
        const QSize shown = shownSize(QWIDGETSIZE_MAX);
        return {shown.width(), shown.height() + kGap};
    }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_image.isNull())
            return;
        const QSize shown = shownSize(width()).boundedTo(QSize(width(), height() - kGap));
        if (m_scaled.size() != shown)
            m_scaled = m_image.scaled(shown, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter(this).drawPixmap((width() - m_scaled.width()) / 2, 0, m_scaled);
    }

private:
    QSize shownSize(int width) const
    {
        if (m_image.isNull())
            return {0, 0};
        return m_image.size().scaled(QSize(width, std::min(m_image.height(), kMaxHeight)), Qt::KeepAspectRatio);
    }

    QPixmap m_image;
    QPixmap m_scaled;
};

} // namespace

// ---- Screen ----------------------------------------------------------------------------------

CaptureScreen::CaptureScreen(CaptureScreenModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_thumbnails(&model.workflow().pictures())
{
    setAcceptDrops(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_banner = new BannerPicture(this);
    m_banner->setObjectName(QStringLiteral("bannerPicture"));
    m_banner->hide();
    column->addWidget(m_banner);
    QWidget* header = buildHeader();
    column->addWidget(header);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("messageLabel"));
    m_message->setTextFormat(Qt::PlainText); // names files and photos
    m_message->setWordWrap(true);
    m_message->setContentsMargins(16, 0, 16, 0);
    ui::followTextColor(*m_message, &ThemePalette::errorText);
    m_message->hide();
    column->addWidget(m_message);
    m_middle = new QStackedWidget(this);
    m_empty = buildEmptyState();
    m_empty->setObjectName(QStringLiteral("emptyState"));
    m_photoArea = buildPhotoArea();
    m_photoArea->setObjectName(QStringLiteral("photoArea"));
    m_middle->addWidget(m_empty);
    m_middle->addWidget(m_photoArea);
    column->addWidget(m_middle, 1);
    column->addWidget(buildActionBar());

    ui::makeConfigurable(
        m_empty, m_editMode,
        [this](QWidget* p) { return CaptureOptionsPanels::photoGridOptions(m_model.settings(), p); },
        QStringLiteral("Capture view options"));
    ui::makeConfigurable(
        m_photoArea, m_editMode,
        [this](QWidget* p) { return CaptureOptionsPanels::photoGridOptions(m_model.settings(), p); },
        QStringLiteral("Photos view options"));

    // The highlight takes no clicks, so the controls under it stay usable.
    m_dropHighlight = new QWidget(this);
    m_dropHighlight->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_dropHighlight->setObjectName(QStringLiteral("dropHighlight"));
    ui::followStyleSheet(*m_dropHighlight, [](const ThemePalette& colours) {
        return QStringLiteral("#dropHighlight{background:%1;border:4px solid palette(highlight);}")
            .arg(ui::styleSheetColor(withOpacity(colours.selection, 0.08)));
    });
    auto* dropColumn = new QVBoxLayout(m_dropHighlight);
    dropColumn->setSpacing(10);
    dropColumn->addStretch();
    auto* dropIcon = new QLabel(m_dropHighlight);
    ui::showSymbol(*dropIcon, u"square.and.arrow.down.on.square.fill", 56);
    dropColumn->addWidget(dropIcon, 0, Qt::AlignHCenter);
    auto* dropText = new QLabel(QStringLiteral("Drop to add to this session"), m_dropHighlight);
    dropText->setFont(ui::textStyleFont(font(), ui::TextStyle::headline));
    dropText->setStyleSheet(QStringLiteral("color:palette(highlight);"));
    dropColumn->addWidget(dropText, 0, Qt::AlignHCenter);
    dropColumn->addStretch();
    m_dropHighlight->hide();

    CaptureWorkflow& w = m_model.workflow();
    connect(&m_model, &CaptureScreenModel::changed, this, &CaptureScreen::refresh);
    connect(&ThemeManager::shared(), &ThemeManager::changed, this, &CaptureScreen::refresh);
    connect(&m_model, &CaptureScreenModel::message, this, [this](const QString& text) {
        m_message->setText(text);
        m_message->show();
    });
    connect(&w, &CaptureWorkflow::photosChanged, this, &CaptureScreen::refreshPhotos);
    connect(&w, &CaptureWorkflow::entriesChanged, this, &CaptureScreen::refresh);
    connect(&w, &CaptureWorkflow::loginChanged, this, &CaptureScreen::refresh);
    connect(&w, &CaptureWorkflow::cameraSourceChanged, this, &CaptureScreen::refresh);
    connect(&w, &CaptureWorkflow::selectionChanged, this, [this] {
        m_grid->viewport()->update();
        refresh();
    });
    connect(&w, &CaptureWorkflow::selectionActionFailed, this, [this](const QString& text) {
        m_message->setText(text);
        m_message->show();
    });
    connect(&m_editMode, &ObjectEditMode::changed, &m_model, &CaptureScreenModel::setEditingLayout);
    connect(m_thumbnails, &ThumbnailStore::thumbnailReady, this, [this](const QString& path) {
        for (auto it = m_pathOfId.cbegin(); it != m_pathOfId.cend(); ++it) {
            if (it.value() == path)
                m_gridModel->thumbnailChanged(it.key());
        }
        // A template slot's picture arrived: the preview renders with it.
        if (m_slotPaths.contains(path) && !m_slotRefreshQueued) {
            m_slotRefreshQueued = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_slotRefreshQueued = false;
                    refresh();
                },
                Qt::QueuedConnection);
        }
    });
    refreshPhotos();
}

CaptureScreen::~CaptureScreen() = default;

QWidget* CaptureScreen::buildHeader()
{
    auto* header = new QWidget(this);
    header->setFixedHeight(kHeaderHeight + 20);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 8, 16, 12);
    row->setSpacing(12);

    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    auto* codesRow = new QHBoxLayout;
    codesRow->setSpacing(0);
    QFont bold = ui::textStyleFont(font(), ui::TextStyle::subheadline);
    bold.setBold(true);
    m_codesLabel = new QLabel(header);
    m_codesLabel->setObjectName(QStringLiteral("codesLabel"));
    m_codesLabel->setFont(bold);
    ui::followTextColor(*m_codesLabel, &ThemePalette::secondaryText);
    m_codes = new QLabel(header);
    m_codes->setObjectName(QStringLiteral("codesValue"));
    m_codes->setTextFormat(Qt::PlainText); // scanned or typed codes and e-mail addresses
    m_codes->setFont(bold);
    m_codes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    codesRow->addWidget(m_codesLabel);
    codesRow->addWidget(m_codes, 1);
    left->addLayout(codesRow);
    m_muid = new QLabel(header);
    m_muid->setObjectName(QStringLiteral("muidLabel"));
    m_muid->setTextFormat(Qt::PlainText);
    m_muid->setFont(ui::textStyleFont(font(), ui::TextStyle::caption));
    left->addWidget(m_muid);
    m_status = new QLabel(header);
    m_status->setObjectName(QStringLiteral("cameraStatusLabel"));
    m_status->setFont(ui::textStyleFont(font(), ui::TextStyle::subheadline));
    m_status->setTextFormat(Qt::RichText);
    left->addWidget(m_status);
    row->addLayout(left, 1);

    m_stylePicker = new CaptureViewStylePicker(m_model.settings().style(), header);
    m_stylePicker->setObjectName(QStringLiteral("stylePicker"));
    connect(m_stylePicker, &CaptureViewStylePicker::styleChosen, this,
        [this](CaptureViewStyle style) { m_model.settings().setStyle(style); });
    row->addWidget(m_stylePicker);

    m_overlayButton = iconButton(header);
    m_overlayButton->setObjectName(QStringLiteral("overlayButton"));
    connect(m_overlayButton, &QToolButton::clicked, &m_model, &CaptureScreenModel::toggleTemplatePreview);
    row->addWidget(m_overlayButton);
    m_clearButton = iconButton(header);
    m_clearButton->setObjectName(QStringLiteral("clearSlotsButton"));
    styleIconButton(m_clearButton, u"xmark.circle", false, QStringLiteral("Clear all VRAX slot assignments"));
    connect(m_clearButton, &QToolButton::clicked, &m_model, &CaptureScreenModel::clearSlots);
    row->addWidget(m_clearButton);

    auto* count = new QVBoxLayout;
    count->setSpacing(0);
    m_count = new QLabel(header);
    m_count->setObjectName(QStringLiteral("countLabel"));
    QFont big = font();
    big.setPointSizeF(28);
    big.setBold(true);
    big.setStyleHint(QFont::Monospace);
    m_count->setFont(big);
    m_count->setAlignment(Qt::AlignCenter);
    m_countUnit = new QLabel(header);
    m_countUnit->setObjectName(QStringLiteral("countUnitLabel"));
    QFont unit = ui::textStyleFont(font(), ui::TextStyle::caption);
    unit.setBold(true);
    m_countUnit->setFont(unit);
    m_countUnit->setAlignment(Qt::AlignCenter);
    count->addWidget(m_count);
    count->addWidget(m_countUnit);
    row->addLayout(count);

    m_editButton = iconButton(header);
    m_editButton->setObjectName(QStringLiteral("editButton"));
    connect(m_editButton, &QToolButton::clicked, this, [this] { m_editMode.setOn(!m_editMode.isOn()); });
    row->addWidget(m_editButton);
    return header;
}

QWidget* CaptureScreen::buildEmptyState()
{
    auto* empty = new QWidget(this);
    auto* column = new QVBoxLayout(empty);
    column->setSpacing(16);
    column->addStretch();
    auto* icon = new QLabel(empty);
    ui::followTextColor(*icon, &ThemePalette::tertiaryText);
    ui::showSymbol(*icon, u"camera.viewfinder", 64);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("No Photos Yet"), empty);
    QFont titleFont = ui::textStyleFont(font(), ui::TextStyle::title2);
    title->setFont(titleFont);
    ui::followTextColor(*title, &ThemePalette::secondaryText);
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto* hint = new QLabel(QStringLiteral("Click 'Take Photo' to capture your first photo."), empty);
    hint->setFont(ui::textStyleFont(font(), ui::TextStyle::subheadline));
    ui::followTextColor(*hint, &ThemePalette::tertiaryText);
    column->addWidget(hint, 0, Qt::AlignHCenter);
    column->addStretch();
    return empty;
}

QWidget* CaptureScreen::buildPhotoArea()
{
    auto* area = new QWidget(this);
    auto* row = new QHBoxLayout(area);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(8);

    m_sidebarColumn = new QWidget(area);
    auto* sidebarColumn = new QVBoxLayout(m_sidebarColumn);
    sidebarColumn->setContentsMargins(0, 0, 0, 0);
    m_sidebarToggle = new QToolButton(area);
    m_sidebarToggle->setObjectName(QStringLiteral("sidebarToggle"));
    m_sidebarToggle->setIcon(ui::symbolIcon(u"sidebar.left", *m_sidebarToggle));
    m_sidebarToggle->setAccessibleName(QStringLiteral("Show template thumbnails"));
    m_sidebarToggle->setToolTip(QStringLiteral("Show template thumbnails"));
    connect(m_sidebarToggle, &QToolButton::clicked, this, [this] { m_model.settings().setSidebarVisible(true); });
    row->addWidget(m_sidebarToggle, 0, Qt::AlignTop);
    row->addWidget(m_sidebarColumn);

    m_content = new QStackedWidget(area);
    m_gridModel = new PhotoGridModel([this](const QString& id) { return thumbnailFor(id); },
        [this](const QString& id) {
            if (const auto path = m_pathOfId.constFind(id); path != m_pathOfId.cend())
                m_thumbnails->request(*path);
        },
        this);
    m_grid = new PhotoGrid(m_gridModel, PhotoGrid::Options(), m_content);
    m_grid->setOnTap([this](const PhotoGridItem& item) {
        if (m_model.workflow().selection().isSelecting())
            m_model.toggleSelection(QUuid::fromString(item.id));
    });
    m_grid->setOnDoubleTap([this](const PhotoGridItem& item) {
        if (const auto row = m_gridModel->rowOf(item.id))
            emit photoActivated(*row);
    });
    m_grid->setSelectedTest([this](const PhotoGridItem& item) {
        return m_model.workflow().selection().isSelecting()
            && m_model.workflow().selection().ids().contains(QUuid::fromString(item.id));
    });
    m_grid->setCellOverlay([this](QPainter& painter, const QRectF& tile, const QModelIndex& index) {
        const CaptureScreenSettings& s = m_model.settings();
        const int count = m_gridModel->rowCount();
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        if (s.showIndex()) {
            const QString number = QString::number(count - index.row());
            QFont badgeFont = painter.font();
            badgeFont.setBold(true);
            badgeFont.setPointSizeF(9);
            painter.setFont(badgeFont);
            const QFontMetricsF metrics(badgeFont);
            const QSizeF size(std::max(20.0, metrics.horizontalAdvance(number) + 10), 18);
            const IndexCorner corner = s.indexCorner();
            const bool top = corner == IndexCorner::topLeading || corner == IndexCorner::topTrailing;
            const bool leading = corner == IndexCorner::topLeading || corner == IndexCorner::bottomLeading;
            const QRectF badge(leading ? tile.left() + 6 : tile.right() - 6 - size.width(),
                top ? tile.top() + 6 : tile.bottom() - 6 - size.height(), size.width(), size.height());
            painter.setPen(Qt::NoPen);
            painter.setBrush(ContentColors::scrim(0.6));
            painter.drawRoundedRect(badge, 9, 9);
            painter.setPen(ContentColors::mark());
            painter.drawText(badge, Qt::AlignCenter, number);
        }
        if (m_model.workflow().selection().isSelecting()) {
            // The mark sits bottom-right, like the strip's tick box.
            const bool selected = m_model.workflow().selection().ids().contains(
                QUuid::fromString(index.data(PhotoGridModel::IdRole).toString()));
            const QRectF mark(tile.right() - 30, tile.bottom() - 30, 22, 22);
            const QColor fill = selectionColor(s.selectionColor(), palette().color(QPalette::Highlight));
            // The tick in the selection's own text colour when the mark is the theme's selection.
            const QColor tickColour = fill == palette().color(QPalette::Highlight)
                ? palette().color(QPalette::HighlightedText)
                : ContentColors::mark();
            painter.setPen(QPen(selected ? tickColour : ContentColors::mark(), 2));
            painter.setBrush(selected ? fill : ContentColors::scrim(0.24));
            painter.drawEllipse(mark);
            if (selected) {
                QPainterPath tick;
                tick.moveTo(mark.left() + 6, mark.center().y());
                tick.lineTo(mark.left() + 10, mark.bottom() - 6);
                tick.lineTo(mark.right() - 5, mark.top() + 6);
                painter.setBrush(Qt::NoBrush);
                painter.drawPath(tick);
                painter.setPen(QPen(fill, 3));
                painter.drawRect(tile.adjusted(1.5, 1.5, -1.5, -1.5));
            }
        }
        painter.restore();
    });
    m_content->addWidget(m_grid);

    m_spotlight = new CapturedPhotoSpotlightView(
        SpotlightStripLayout::none, SlotRenderScheduler::templateRenderer(), m_content);
    m_spotlight->setObjectName(QStringLiteral("spotlightView"));
    m_spotlight->setPictureStore(m_thumbnails);
    connect(m_spotlight, &CapturedPhotoSpotlightView::thumbnailTapped, &m_model, &CaptureScreenModel::tapThumbnail);
    connect(m_spotlight, &CapturedPhotoSpotlightView::toggleSelectRequested, this,
        [this](const CapturedPhoto& photo) { m_model.toggleSelection(photo.id); });
    connect(m_spotlight, &CapturedPhotoSpotlightView::previewDoubleClicked, this,
        [this] { emit photoActivated(m_model.spotlightIndex()); });
    connect(m_spotlight, &CapturedPhotoSpotlightView::assignSlotRequested, &m_model, &CaptureScreenModel::assignSlot);
    m_content->addWidget(m_spotlight);
    row->addWidget(m_content, 1);
    return area;
}

QWidget* CaptureScreen::buildActionBar()
{
    m_bars = new QStackedWidget(this);
    m_bars->setContentsMargins(16, 8, 16, 8);

    auto* normal = new QWidget(m_bars);
    auto* normalRow = new QHBoxLayout(normal);
    normalRow->setContentsMargins(16, 8, 16, 8);
    normalRow->setSpacing(10);
    const QColor tint; // the theme's text colour when drawn
    m_takePhoto = new CaptureOverlayButton(QStringLiteral("Take Photo"), u"camera.fill", tint, normal);
    m_takePhoto->setObjectName(QStringLiteral("takePhotoButton"));
    m_select = new CaptureOverlayButton(QStringLiteral("Select"), u"checkmark.circle", tint, normal);
    m_select->setObjectName(QStringLiteral("selectButton"));
    m_done = new CaptureOverlayButton(QStringLiteral("Done Session"), u"checkmark.seal", tint, normal);
    m_done->setObjectName(QStringLiteral("doneButton"));
    m_signOut
        = new CaptureOverlayButton(QStringLiteral("Sign Out"), u"rectangle.portrait.and.arrow.right", tint, normal);
    m_signOut->setObjectName(QStringLiteral("signOutButton"));
    for (CaptureOverlayButton* button : {m_takePhoto, m_select, m_done, m_signOut})
        normalRow->addWidget(button);
    connect(m_takePhoto, &QAbstractButton::clicked, this, &CaptureScreen::takePhotoRequested);
    connect(m_select, &QAbstractButton::clicked, this, [this] { m_model.workflow().setSelecting(true); });
    connect(m_done, &QAbstractButton::clicked, this, &CaptureScreen::endSessionRequested);
    connect(m_signOut, &QAbstractButton::clicked, this, &CaptureScreen::signOutRequested);
    m_bars->addWidget(normal);

    auto* selection = new QWidget(m_bars);
    auto* selectionColumn = new QVBoxLayout(selection);
    selectionColumn->setContentsMargins(16, 8, 16, 8);
    selectionColumn->setSpacing(10);
    auto* countRow = new QHBoxLayout;
    m_selectedCount = new QLabel(selection);
    m_selectedCount->setObjectName(QStringLiteral("selectedCountLabel"));
    m_selectedCount->setFont(ui::textStyleFont(font(), ui::TextStyle::subheadline));
    countRow->addWidget(m_selectedCount);
    countRow->addStretch();
    m_selectAll = new QPushButton(selection);
    m_selectAll->setObjectName(QStringLiteral("selectAllButton"));
    ui::followFilledLook(*m_selectAll, &ThemePalette::activeText);
    countRow->addWidget(m_selectAll);
    selectionColumn->addLayout(countRow);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    m_keep = barButton(QStringLiteral("Keep"), u"hand.thumbsup.fill", &ThemePalette::successText, selection);
    m_reassign = barButton(QStringLiteral("Reassign"), u"pencil", &ThemePalette::warningText, selection);
    m_reassign->setObjectName(QStringLiteral("reassignButton"));
    m_delete = barButton(QStringLiteral("Delete"), u"trash.fill", &ThemePalette::errorText, selection);
    m_delete->setObjectName(QStringLiteral("deleteButton"));
    for (QPushButton* button : {m_keep, m_reassign, m_delete})
        actions->addWidget(button, 1);
    selectionColumn->addLayout(actions);
    m_cancelSelection = barButton(QStringLiteral("Cancel"), u"", nullptr, selection);
    m_cancelSelection->setObjectName(QStringLiteral("cancelSelectionButton"));
    selectionColumn->addWidget(m_cancelSelection);
    connect(m_selectAll, &QPushButton::clicked, &m_model, &CaptureScreenModel::toggleSelectAll);
    connect(m_keep, &QPushButton::clicked, &m_model, &CaptureScreenModel::keepSelected);
    connect(m_reassign, &QPushButton::clicked, &m_model.workflow(), &CaptureWorkflow::requestReassign);
    connect(m_delete, &QPushButton::clicked, this, &CaptureScreen::confirmDelete);
    connect(m_cancelSelection, &QPushButton::clicked, this, [this] { m_model.workflow().setSelecting(false); });
    m_bars->addWidget(selection);
    return m_bars;
}

void CaptureScreen::confirmDelete()
{
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Delete Selected Photos?"),
        QStringLiteral("Delete Selected Photos?"), QMessageBox::NoButton, this);
    box->setInformativeText(m_model.deleteMessage());
    QPushButton* destroy = box->addButton(m_model.deleteButtonText(), QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::buttonClicked, this, [this, destroy](QAbstractButton* button) {
        if (button == destroy)
            m_model.workflow().deleteSelected();
    });
    m_deleteConfirmation = box;
    box->open();
}

QToolButton* CaptureScreen::styleButton(CaptureViewStyle style) const
{
    return m_stylePicker->button(style);
}

QMessageBox* CaptureScreen::deleteConfirmation() const
{
    return m_deleteConfirmation;
}

bool CaptureScreen::dropHighlightShown() const
{
    return m_dropHighlight->isVisible();
}

void CaptureScreen::setBanner(const QImage& image)
{
    if (image.isNull()) {
        m_banner->hide();
        return;
    }
    static_cast<BannerPicture*>(m_banner)->setImage(image);
    m_banner->show();
}

std::optional<QImage> CaptureScreen::thumbnailFor(const QString& id) const
{
    const auto path = m_pathOfId.constFind(id);
    if (path == m_pathOfId.cend())
        return std::nullopt;
    return m_thumbnails->thumbnail(*path);
}

void CaptureScreen::refreshPhotos()
{
    const std::vector<CapturedPhoto>& photos = m_model.photos();
    const bool captions = m_model.settings().showFilename();
    std::vector<PhotoGridItem> items;
    items.reserve(photos.size());
    m_pathOfId.clear();
    for (const CapturedPhoto& photo : photos) {
        const QString id = photo.id.toString(QUuid::WithoutBraces);
        m_pathOfId.insert(id, photo.fileURL);
        // Every cell carries its number badge or selection mark.
        items.push_back({id, captions ? std::optional(QFileInfo(photo.fileURL).fileName()) : std::nullopt, 1});
    }
    m_gridModel->setItems(std::move(items));
    if (spotlightLayout(m_model.settings().style()))
        m_spotlight->setPhotos(photos);
    else
        m_spotlightStale = true;
    if (qint64(photos.size()) != m_lastCount) {
        m_lastCount = qint64(photos.size());
        m_grid->setScrollToTopTrigger(m_grid->scrollToTopTrigger() + 1);
    }
    refresh();
}

void CaptureScreen::refreshSidebar()
{
    const bool wanted = m_model.settings().templatePreview();
    const bool visible = m_model.settings().sidebarVisible();
    if (wanted && visible && !m_sidebar) {
        VraxPathBinding binding{[this] { return m_model.sessionTemplatePath().value_or(QString()); },
            [this](const QString& path) { m_model.setSessionTemplatePath(path); }};
        m_sidebar = new VraxTemplateSidebar(
            binding, m_model.activeTemplatePath(), m_model.settings().store(), m_sidebarColumn);
        m_sidebar->setObjectName(QStringLiteral("sidebar"));
        m_sidebarColumn->layout()->addWidget(m_sidebar);
        ui::makeConfigurable(
            m_sidebar, m_editMode,
            [this](QWidget* p) { return CaptureOptionsPanels::vraxSidebarOptions(m_model.settings(), p); },
            QStringLiteral("VRAX template thumbnail options"));
    }
    if (m_sidebar)
        m_sidebar->setActivePath(m_model.activeTemplatePath());
    m_sidebarColumn->setVisible(wanted && visible);
    m_sidebarToggle->setVisible(wanted && !visible);
}

void CaptureScreen::refreshSpotlight(SpotlightStripLayout layout)
{
    const CaptureScreenSettings& s = m_model.settings();
    const CaptureWorkflow& w = m_model.workflow();
    SpotlightOptions options;
    options.isSelecting = w.selection().isSelecting();
    options.selectedIDs = w.selection().ids();
    options.useVraxTemplate = s.templatePreview();
    if (options.useVraxTemplate) {
        options.vraxTemplate = m_model.activeTemplate();
        options.vraxTemplateKey = m_model.activeTemplatePath();
        // Slots take preview-sized pictures; one still being made renders when it arrives.
        const QMap<QString, CapturedPhoto> sources = m_model.effectiveSources();
        m_slotPaths.clear();
        QStringList missing;
        for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
            m_slotPaths.insert(it->fileURL);
            if (const auto picture = m_thumbnails->picture(it->fileURL, CaptureWorkflow::kPreviewSide)) {
                options.vraxSources.insert(it.key(), *picture);
            } else {
                missing << it.key();
                m_thumbnails->request(it->fileURL, CaptureWorkflow::kPreviewSide);
            }
        }
        options.vraxSourcesKey = m_model.sourcesKey() + QStringLiteral("#waiting=") + missing.join(QLatin1Char('|'));
        options.acceptsSlotDrops = true;
    }
    options.cellFillMode = s.fillMode();
    options.showIndex = s.showIndex();
    options.indexCorner = s.indexCorner();
    options.selectionColor = s.selectionColor();
    options.showFilename = s.showFilename();
    m_spotlight->setStripLayout(layout);
    m_spotlight->setSelectedIndex(m_model.spotlightIndex());
    m_spotlight->setOptions(options);
}

void CaptureScreen::refresh()
{
    const CaptureWorkflow& w = m_model.workflow();
    const CaptureScreenSettings& s = m_model.settings();
    const int count = int(m_model.photos().size());

    m_codesLabel->setText(w.entries().captureDisplayLabel() + QStringLiteral(": "));
    m_codes->setText(w.entries().captureDisplayCodes());
    m_muid->setText(QStringLiteral("MUID: ") + w.entries().sessionMUID);
    m_muid->setVisible(!w.entries().sessionMUID.isEmpty());
    // The account's banner; drawn anew only when the login brings another one.
    const QImage banner = w.login().headerImage().value_or(QImage());
    if (banner.cacheKey() != m_bannerKey) {
        m_bannerKey = banner.cacheKey();
        setBanner(banner);
    }
    const QList<StatusPiece> status = m_model.cameraStatus();
    m_status->setText(rich(status, ::palette(ThemeManager::shared().current())));
    m_status->setVisible(!status.isEmpty());
    m_count->setText(QString::number(count));
    m_countUnit->setText(m_model.photoCountUnit());

    m_stylePicker->setVisible(count > 0);
    m_stylePicker->setStyle(s.style());
    const bool templateButtons = m_model.showsTemplateButtons();
    const bool preview = s.templatePreview();
    m_overlayButton->setVisible(templateButtons);
    styleIconButton(m_overlayButton, preview ? u"square.stack.3d.up.fill" : u"square.stack.3d.up", preview,
        preview ? QStringLiteral("Disable VRAX template overlay") : QStringLiteral("Enable VRAX template overlay"));
    m_clearButton->setVisible(templateButtons && preview);
    const bool editing = m_editMode.isOn();
    styleIconButton(m_editButton, editing ? u"checkmark" : u"slider.horizontal.3", editing,
        editing ? QStringLiteral("Done editing layout") : QStringLiteral("Edit layout options"));

    m_middle->setCurrentWidget(count == 0 ? m_empty : m_photoArea);
    const std::optional<SpotlightStripLayout> strip = spotlightLayout(s.style());
    m_content->setCurrentWidget(strip ? static_cast<QWidget*>(m_spotlight) : m_grid);
    if (strip && m_spotlightStale) {
        m_spotlightStale = false;
        m_spotlight->setPhotos(m_model.photos());
    }
    if (strip && count > 0)
        refreshSpotlight(*strip);
    PhotoGrid::Options options = m_grid->options();
    options.minimumCellSize = s.thumbnailSize();
    options.cellContentMode = s.fillMode() ? PhotoGrid::ContentMode::fill : PhotoGrid::ContentMode::fit;
    if (options.minimumCellSize != m_grid->options().minimumCellSize
        || options.cellContentMode != m_grid->options().cellContentMode)
        m_grid->setOptions(options);
    if (s.showFilename() != m_gridModel->hasCaptions() && count > 0)
        QMetaObject::invokeMethod(this, &CaptureScreen::refreshPhotos, Qt::QueuedConnection);
    m_grid->viewport()->update();
    refreshSidebar();

    const bool selecting = w.selection().isSelecting();
    m_bars->setCurrentIndex(selecting ? 1 : 0);
    m_takePhoto->setEnabled(m_model.isTakePhotoEnabled());
    m_select->setEnabled(count > 0);
    m_signOut->setVisible(w.entries().isDeferredEntry());
    const bool any = m_model.selectedCount() > 0;
    m_selectedCount->setText(m_model.selectedCountText());
    const bool all = m_model.allSelected();
    m_selectAll->setText(all ? QStringLiteral("Deselect All") : QStringLiteral("Select All"));
    m_selectAll->setIcon(ui::symbolIcon(all ? u"checkmark.circle.fill" : u"checkmark.circle", *m_selectAll));
    m_keep->setEnabled(any);
    m_reassign->setEnabled(any);
    m_delete->setEnabled(any);
    // A failure stays shown until the next selection starts.
    if (selecting && !w.selection().failure)
        m_message->hide();
    m_dropHighlight->setVisible(m_model.isDragHovering());
    if (m_dropHighlight->isVisible())
        m_dropHighlight->raise();
}

void CaptureScreen::dragEnterEvent(QDragEnterEvent* event)
{
    if (!CaptureScreenModel::acceptsDrop(*event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    m_model.setDragHovering(true);
}

void CaptureScreen::dragMoveEvent(QDragMoveEvent* event)
{
    if (CaptureScreenModel::acceptsDrop(*event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CaptureScreen::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_model.setDragHovering(false);
    QWidget::dragLeaveEvent(event);
}

void CaptureScreen::dropEvent(QDropEvent* event)
{
    m_model.setDragHovering(false);
    if (m_model.drop(*event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CaptureScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_dropHighlight->setGeometry(rect());
}
