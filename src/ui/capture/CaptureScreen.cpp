/*
 * Stacks the capture screen from banner to action bar and lays a drop highlight over the whole.
 * The header, photo area and action bar work on the same model, and what the user asks for in the
 * latter two is passed on as the screen's own signals. Drag events set the model's hovering flag,
 * and the model's signal in turn shows or hides the highlight. Banner and message likewise follow
 * model signals.
 */
#include "ui/capture/CaptureScreen.h"

#include "presentation/ThemeManager.h"
#include "ui/capture/CaptureHeaderBar.h"
#include "ui/capture/CapturePhotoArea.h"
#include "ui/common/DefaultButton.h"
#include "ui/common/Icons.h"
#include "ui/common/TextStyles.h"
#include "ui/common/ThemePalette.h"
#include "workflow/CaptureScreenModel.h"

#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The account's banner: at most 120 px high and never wider than the screen, its proportions
// kept, so a narrow window shows all of it rather than its middle.
class BannerPicture final : public QWidget {
public:
    static constexpr int kMaxHeight = 120;
    // Empty space below the picture. It is added to each height reported to the layout and taken
    // off again when painting, so both sides have to use it.
    static constexpr int kGap = 8;

    using QWidget::QWidget;

    // The scaled copy is dropped because paintEvent compares sizes alone: a new image of the same
    // shown size would otherwise leave the old one on screen. The layout is told too, as other
    // proportions need another height.
    void setImage(const QImage& image)
    {
        m_image = QPixmap::fromImage(image);
        m_scaled = {};
        updateGeometry();
        update();
    }
    bool hasHeightForWidth() const override { return true; }
    // A 1200 by 300 image in a width of 400 is shown at 400 by 100 and asks for 108. In a width of
    // 1000 the height cap decides: 480 by 120, asking for 128.
    int heightForWidth(int width) const override { return shownSize(width).height() + kGap; }
    QSize sizeHint() const override
    {
        // With practically unlimited width the height cap alone decides, which gives the largest
        // size the banner makes use of.
        const QSize shown = shownSize(QWIDGETSIZE_MAX);
        return {shown.width(), shown.height() + kGap};
    }
    // A minimum of zero keeps a wide banner from stopping the window from getting narrower.
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_image.isNull())
            return;
        // The layout may grant less height than asked for, so the picture is also held to the
        // space that remains above the gap.
        const QSize shown = shownSize(width()).boundedTo(QSize(width(), height() - kGap));
        // Smooth scaling is costly, so the result is kept and reused while its size matches the
        // wanted one.
        if (m_scaled.size() != shown)
            m_scaled = m_image.scaled(shown, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Centred across and set at the top, leaving the gap underneath: a picture 480 wide in a
        // width of 600 starts at 60.
        QPainter(this).drawPixmap((width() - m_scaled.width()) / 2, 0, m_scaled);
    }

private:
    QSize shownSize(int width) const
    {
        if (m_image.isNull())
            return {0, 0};
        // The box is no higher than the image itself, so small banners are not enlarged: 200 by 40
        // stays that size in a width of 1000.
        return m_image.size().scaled(QSize(width, std::min(m_image.height(), kMaxHeight)), Qt::KeepAspectRatio);
    }

    QPixmap m_image;
    QPixmap m_scaled;
};

} // namespace

CaptureScreen::CaptureScreen(CaptureScreenModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setAcceptDrops(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_banner = new BannerPicture(this);
    m_banner->setObjectName(QStringLiteral("bannerPicture"));
    m_banner->hide();
    column->addWidget(m_banner);
    m_header = new CaptureHeaderBar(m_model, this);
    m_header->setObjectName(QStringLiteral("headerBar"));
    column->addWidget(m_header);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("messageLabel"));
    // By default a QLabel guesses whether its text is rich text, and a name that looks like markup
    // would then be shown formatted.
    m_message->setTextFormat(Qt::PlainText); // names files and photos
    m_message->setWordWrap(true);
    m_message->setContentsMargins(16, 0, 16, 0);
    ui::followTextColor(*m_message, &ThemePalette::errorText);
    m_message->hide();
    column->addWidget(m_message);
    m_photoArea = new CapturePhotoArea(m_model, this);
    m_photoArea->setObjectName(QStringLiteral("photoStack"));
    // The stretch gives the photo area the height the other rows leave over.
    column->addWidget(m_photoArea, 1);
    m_actions = new CaptureActionBar(m_model, this);
    m_actions->setObjectName(QStringLiteral("actionBar"));
    column->addWidget(m_actions);
    // Stays outside the column layout because it covers the other widgets; resizeEvent gives it
    // its size.
    m_dropHighlight = buildDropHighlight();

    // Return takes the next photo; the keyboard starts on "Take Photo" once it can.
    ui::setDefaultButton(*this, *m_actions->takePhotoButton());
    ui::setFirstFocus(*this, *m_actions->takePhotoButton());
    connect(m_actions, &CaptureActionBar::takePhotoRequested, this, &CaptureScreen::takePhotoRequested);
    connect(m_actions, &CaptureActionBar::endSessionRequested, this, &CaptureScreen::endSessionRequested);
    connect(m_actions, &CaptureActionBar::signOutRequested, this, &CaptureScreen::signOutRequested);
    connect(m_photoArea, &CapturePhotoArea::photoActivated, this, &CaptureScreen::photoActivated);
    connect(&m_model, &CaptureScreenModel::bannerChanged, this, &CaptureScreen::showBanner);
    connect(&m_model, &CaptureScreenModel::dragHoveringChanged, this, &CaptureScreen::showDropHighlight);
    connect(&m_model, &CaptureScreenModel::message, this, [this](const QString& text) {
        m_message->setText(text);
        m_message->show();
    });
    // A failure stays shown until the next selection starts.
    connect(&m_model.selection(), &CaptureSelectionModel::selectionChanged, this, [this] {
        // Ending a selection, or one that has failed, leaves the text up.
        if (m_model.selection().isSelecting() && !m_model.selection().selectionFailed())
            m_message->hide();
    });
    // Picks up a banner the model already had before the connection above was made.
    showBanner();
}

CaptureScreen::~CaptureScreen() = default;

QWidget* CaptureScreen::buildDropHighlight()
{
    // The highlight takes no clicks, so the controls under it stay usable.
    auto* highlight = new QWidget(this);
    highlight->setAttribute(Qt::WA_TransparentForMouseEvents);
    highlight->setObjectName(QStringLiteral("dropHighlight"));
    // The rule names the widget by its object name, so the border and background do not pass on to
    // the icon and text inside. The name in the rule and the one set above must stay the same.
    ui::followStyleSheet(*highlight, [](const ThemePalette& colours) {
        return QStringLiteral("#dropHighlight{background:%1;border:4px solid palette(highlight);}")
            .arg(ui::styleSheetColor(withOpacity(colours.selection, 0.08)));
    });
    auto* dropColumn = new QVBoxLayout(highlight);
    dropColumn->setSpacing(10);
    dropColumn->addStretch();
    auto* dropIcon = new QLabel(highlight);
    ui::showSymbol(*dropIcon, u"square.and.arrow.down.on.square.fill", 56);
    dropColumn->addWidget(dropIcon, 0, Qt::AlignHCenter);
    auto* dropText = new QLabel(QStringLiteral("Drop to add to this session"), highlight);
    dropText->setFont(ui::textStyleFont(font(), ui::TextStyle::headline));
    dropText->setStyleSheet(QStringLiteral("color:palette(highlight);"));
    dropColumn->addWidget(dropText, 0, Qt::AlignHCenter);
    dropColumn->addStretch();
    highlight->hide();
    return highlight;
}

PhotoGrid* CaptureScreen::photoGrid() const
{
    return m_photoArea->photoGrid();
}

PhotoGridModel* CaptureScreen::gridModel() const
{
    return m_photoArea->gridModel();
}

QToolButton* CaptureScreen::styleButton(CaptureViewStyle style) const
{
    return m_header->styleButton(style);
}

QPushButton* CaptureScreen::keepButton() const
{
    return m_actions->keepButton();
}

QMessageBox* CaptureScreen::deleteConfirmation() const
{
    return m_actions->deleteConfirmation();
}

// isVisible is true only when the screen itself is shown as well, so this stays false during a
// drag flag set on a hidden screen.
bool CaptureScreen::dropHighlightShown() const
{
    return m_dropHighlight->isVisible();
}

void CaptureScreen::setBanner(const QImage& image)
{
    // A null image hides the banner, and the layout then gives its space to the other rows.
    if (image.isNull()) {
        m_banner->hide();
        return;
    }
    // The cast holds because the constructor puts nothing but a BannerPicture into m_banner.
    static_cast<BannerPicture*>(m_banner)->setImage(image);
    m_banner->show();
}

void CaptureScreen::showBanner()
{
    // Drawn anew only when the login brings another one.
    const QImage banner = m_model.banner();
    // Copies of one QImage share a cache key, so this tells whether it is the same image without
    // comparing pixels. An equal picture loaded anew has another key and is simply set again.
    if (banner.cacheKey() == m_bannerKey)
        return;
    m_bannerKey = banner.cacheKey();
    setBanner(banner);
}

void CaptureScreen::showDropHighlight()
{
    m_dropHighlight->setVisible(m_model.isDragHovering());
    // Raised on each showing, so that no sibling widget lies above it.
    if (m_dropHighlight->isVisible())
        m_dropHighlight->raise();
}

// The hovering flag is set after the data has passed the test, so a drag the screen cannot take
// never brings up the highlight.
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
    // Qt sends no leave event after a drop, so the flag is cleared here as well. That comes before
    // the model takes the data, and the highlight is not left standing if the drop is refused.
    m_model.setDragHovering(false);
    if (m_model.drop(*event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CaptureScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout manages the highlight, so it is fitted to the full screen area by hand.
    m_dropHighlight->setGeometry(rect());
}
