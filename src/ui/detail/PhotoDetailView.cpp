/*
 * Shows one photo with a header, a zoomable picture area and a drawer. A page comes in through the
 * constructor or setPage, which asks it for a preview widget, gives that to the area and brings
 * drawer and header up to date. Arrow keys, chevrons and swipes end in stepBack or stepForward,
 * which note the direction and call the page's callback; when the caller answers with setPage,
 * that direction decides from which side the new preview slides in. The area holds the zoom, and
 * layoutPreview turns zoom, widget size and slide into the previews' positions.
 */
#include "ui/detail/PhotoDetailView.h"

#include "presentation/ThemeColors.h"
#include "ui/common/Divider.h"
#include "ui/common/Icons.h"
#include "ui/common/PlainLabel.h"
#include "ui/common/TextStyles.h"
#include "ui/common/ThemePalette.h"
#include "ui/detail/DetailInfoDrawer.h"
#include "ui/detail/DetailWindowResizer.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {

/// A header that moves its window when dragged by its background.
class HeaderBar final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // An enabled button in the header takes its own left press, so pressing a button does not
    // start a window move.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            ui::moveWindowByBackground(this);
    }
};

// The view takes the arrow keys itself: the chevrons are reached with Tab but take no focus
// from a click, so the arrows keep paging after one.
QToolButton* chevron(const char16_t* symbol, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setIcon(ui::symbolIcon(symbol, *button));
    button->setIconSize(QSize(22, 22));
    button->setFixedSize(44, 44);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

constexpr int kSlideMilliseconds = 280;
// Plus multiplies the zoom by this and minus divides by it, so one of each cancels out while no
// bound is hit: 1.25 * 0.8 = 1.
constexpr double kWheelStep = 1.25;

} // namespace

// m_header is initialised before the other header widgets because they take it as their parent.
PhotoDetailView::PhotoDetailView(Page page, QWidget* parent)
    : QWidget(parent)
    , m_header(new HeaderBar(this))
    , m_back(chevron(u"chevron.left", tr("Previous Photo"), m_header))
    , m_position(ui::plainLabel(QString(), m_header))
    , m_forward(chevron(u"chevron.right", tr("Next Photo"), m_header))
    , m_done(new QPushButton(tr("Done"), m_header))
{
    m_done->setObjectName(QStringLiteral("doneButton"));
    m_position->setObjectName(QStringLiteral("positionLabel"));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(420, 480);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header->setAutoFillBackground(true);
    m_header->setBackgroundRole(QPalette::Window);
    auto* bar = new QHBoxLayout(m_header);
    bar->setContentsMargins(
        style()->pixelMetric(QStyle::PM_LayoutLeftMargin), 10, style()->pixelMetric(QStyle::PM_LayoutRightMargin), 10);
    QFont digits = ui::textStyleFont(font(), ui::TextStyle::subheadline);
    m_position->setFont(digits);
    ui::followTextColor(*m_position, &ThemePalette::secondaryText);
    m_done->setDefault(true);
    m_done->setFocusPolicy(Qt::TabFocus);
    m_back->setObjectName(QStringLiteral("previousPhotoButton"));
    bar->addWidget(m_back);
    bar->addWidget(m_position);
    m_forward->setObjectName(QStringLiteral("nextPhotoButton"));
    bar->addWidget(m_forward);
    bar->addStretch(1);
    bar->addWidget(m_done);
    column->addWidget(m_header);
    column->addWidget(ui::divider(this));

    m_area = new DetailPhotoArea(*this);
    m_area->setObjectName(QStringLiteral("photoArea"));
    // Stretch 1 gives the area the height that header and drawer leave over.
    column->addWidget(m_area, 1);
    m_drawer = new DetailInfoDrawer(this);
    m_drawer->setObjectName(QStringLiteral("drawer"));
    column->addWidget(m_drawer);

    connect(m_back, &QToolButton::clicked, this, &PhotoDetailView::stepBack);
    connect(m_forward, &QToolButton::clicked, this, &PhotoDetailView::stepForward);
    connect(m_done, &QPushButton::clicked, this, &PhotoDetailView::dismissRequested);

    // The first page goes in without a direction, so it appears at rest. m_area and m_drawer have
    // to exist by now.
    m_page = std::move(page);
    m_area->setPreview(m_page.preview ? m_page.preview() : nullptr, std::nullopt);
    m_drawer->setInfo(m_page.info);
    updateHeader();
}

void PhotoDetailView::setPage(Page page)
{
    // Compared before m_page is replaced. The same index means the page was only built again, so
    // the zoom stays and the preview is swapped without a slide.
    const bool moved = page.currentIndex != m_page.currentIndex;
    m_page = std::move(page);
    QWidget* preview = m_page.preview ? m_page.preview() : nullptr;
    // This comes before setPreview, which lays the new preview out from the zoom; the next photo
    // would otherwise start with the zoom of the last one.
    if (moved)
        m_area->resetZoom();
    m_area->setPreview(preview, moved ? std::optional<bool>(m_goingForward) : std::nullopt);
    m_drawer->setInfo(m_page.info);
    updateHeader();
}

void PhotoDetailView::updateHeader()
{
    const bool paged = m_page.totalCount > 0;
    m_back->setVisible(paged);
    m_position->setVisible(paged);
    m_forward->setVisible(paged);
    m_back->setEnabled(m_page.canGoPrevious);
    m_forward->setEnabled(m_page.canGoNext);
    // Index 4 of 12 without a display number reads "5 of 12".
    m_position->setText(
        tr("%1 of %2").arg(m_page.displayNumber.value_or(m_page.currentIndex + 1)).arg(m_page.totalCount));
}

void PhotoDetailView::stepBack()
{
    // Stored before the callback, which may call setPage before it returns, and setPage reads the
    // direction. Whether a page exists on that side is not checked here: the arrow keys test it
    // first and a disabled chevron sends no click.
    m_goingForward = false;
    if (m_page.onPrevious)
        m_page.onPrevious();
}

void PhotoDetailView::stepForward()
{
    m_goingForward = true;
    if (m_page.onNext)
        m_page.onNext();
}

const PhotoDetail::Zoom& PhotoDetailView::zoom() const
{
    return m_area->zoom();
}

QWidget* PhotoDetailView::preview() const
{
    return m_area->preview();
}

void PhotoDetailView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        if (!m_page.canGoPrevious)
            break;
        stepBack();
        return event->accept();
    case Qt::Key_Right:
        if (!m_page.canGoNext)
            break;
        stepForward();
        return event->accept();
    // Accepting the key keeps an enclosing QDialog from acting on Escape as well; closing goes
    // through the signal alone.
    case Qt::Key_Escape: emit dismissRequested(); return event->accept();
    // On many keyboards plus is the shifted equals key, so both zoom in.
    case Qt::Key_Plus:
    case Qt::Key_Equal: m_area->zoomBy(kWheelStep); return event->accept();
    case Qt::Key_Minus: m_area->zoomBy(1 / kWheelStep); return event->accept();
    default: break;
    }
    event->ignore(); // the enclosing views may want it
}

void PhotoDetailView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Without the focus the arrow keys would not reach keyPressEvent.
    setFocus(Qt::OtherFocusReason);
    // The window is adjusted on the first show only; showing the view again leaves its window
    // alone.
    if (!m_windowAdjusted) {
        m_windowAdjusted = true;
        ui::adjustDetailWindowSoon(this);
    }
}

DetailPhotoArea::DetailPhotoArea(PhotoDetailView& view)
    : QWidget(&view)
    , m_view(view)
    , m_reset(new QToolButton(this))
{
    // The automatic background is painted in the palette's Window colour, which is why that role
    // is changed below.
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, ContentColors::scrim());
    setPalette(black);
    m_reset->setIcon(ui::tintedIcon(ui::symbolIcon(u"arrow.counterclockwise"), ContentColors::mark()));
    m_reset->setIconSize(QSize(20, 20));
    m_reset->setObjectName(QStringLiteral("resetZoomButton"));
    m_reset->setAccessibleName(tr("Reset Zoom"));
    m_reset->setToolTip(tr("Reset Zoom"));
    m_reset->setFixedSize(40, 40);
    // A click on the button leaves the keyboard focus where it is, so the arrows go on paging.
    m_reset->setFocusPolicy(Qt::NoFocus);
    // The radius is half the fixed size of 40, which makes the button a circle; change the two
    // together.
    m_reset->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 20px; }")
                               .arg(ui::styleSheetColor(ContentColors::scrim(0.6))));
    m_reset->hide();
    connect(m_reset, &QToolButton::clicked, this, &DetailPhotoArea::resetZoom);
}

void DetailPhotoArea::setPreview(QWidget* preview, std::optional<bool> forward)
{
    // Only one preview can be on its way out: turning the page during a slide drops the one still
    // leaving.
    if (m_leaving)
        delete m_leaving.data();
    // A slide needs a direction, an old preview and a new one. In all other cases the old preview
    // goes at once, and a null `preview` leaves the area empty.
    if (forward && m_preview && preview) {
        m_leaving = m_preview;
    } else {
        delete m_preview.data();
    }
    m_preview = preview;
    if (preview) {
        preview->setParent(this);
        // Mouse events pass through the preview to the area, which does the dragging and double
        // clicks.
        preview->setAttribute(Qt::WA_TransparentForMouseEvents);
        preview->show();
        // A newly added child lies on top of its siblings and would cover the button.
        m_reset->raise();
    }
    // m_leaving is set here only if a slide was prepared above, since a QPointer turns null when
    // its widget is deleted.
    if (!forward || !m_leaving) {
        m_slide = 0;
        layoutPreview();
        return;
    }
    // The new page comes in from the side it is on, the old one leaves the other way, both fading.
    m_slideForward = *forward;
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(kSlideMilliseconds);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    auto* fadeIn = new QGraphicsOpacityEffect(preview);
    auto* fadeOut = new QGraphicsOpacityEffect(m_leaving);
    preview->setGraphicsEffect(fadeIn);
    m_leaving->setGraphicsEffect(fadeOut);
    // The widgets own their effects and delete them when they go or get another effect, so the
    // animation holds them by QPointer and tests them at each step.
    connect(animation, &QVariantAnimation::valueChanged, this,
        [this, fadeIn = QPointer(fadeIn), fadeOut = QPointer(fadeOut)](const QVariant& value) {
            m_slide = value.toDouble();
            if (fadeIn)
                fadeIn->setOpacity(1 - m_slide);
            if (fadeOut)
                fadeOut->setOpacity(m_slide);
            layoutPreview();
        });
    connect(animation, &QVariantAnimation::finished, this, [this, preview = QPointer(preview)] {
        delete m_leaving.data();
        // Taking the effect off deletes it, and the resting preview paints directly again.
        if (preview)
            preview->setGraphicsEffect(nullptr);
        m_slide = 0;
        layoutPreview();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    // Puts the new preview a full width aside at once, so it does not flash up in its final place.
    m_slide = 1;
    layoutPreview();
}

void DetailPhotoArea::layoutPreview()
{
    const QRectF rect = m_zoom.previewRect(size());
    // At width 800, going forward with m_slide at 0.25, the new preview is 200 to the right of its
    // place and the old one 200 - 800 = -600, to the left. They stay one width apart all the way.
    const double shift = (m_slideForward ? 1 : -1) * m_slide * width();
    if (m_preview)
        m_preview->setGeometry(rect.translated(shift, 0).toAlignedRect());
    if (m_leaving) {
        // The leaving photo is laid out with a fresh zoom, because m_zoom now belongs to the new
        // page.
        const QRectF fitted = PhotoDetail::Zoom().previewRect(size());
        m_leaving->setGeometry(fitted.translated(shift - (m_slideForward ? 1 : -1) * width(), 0).toAlignedRect());
    }
    m_reset->setVisible(m_zoom.zoomedIn());
    m_reset->move(width() - 12 - m_reset->width(), height() - 12 - m_reset->height());
}

void DetailPhotoArea::resetZoom()
{
    m_zoom.reset();
    layoutPreview();
}

void DetailPhotoArea::zoomBy(double factor)
{
    // Both calls belong together: the second ends the gesture that the first one began.
    m_zoom.magnify(factor);
    m_zoom.endMagnify();
    layoutPreview();
}

void DetailPhotoArea::resizeEvent(QResizeEvent*)
{
    layoutPreview();
}

void DetailPhotoArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressedAt = event->position();
    m_dragging = false;
}

void DetailPhotoArea::mouseMoveEvent(QMouseEvent* event)
{
    // Empty unless a left press began here. The second press of a double click arrives as
    // mouseDoubleClickEvent, so moving the mouse after it does not pan.
    if (!m_pressedAt)
        return;
    const QPointF t = event->position() - *m_pressedAt;
    // The minimum keeps a shaky click from becoming a drag. It counts only until the drag starts;
    // after that, moves back near the starting point are followed too.
    if (!m_dragging && std::hypot(t.x(), t.y()) < PhotoDetail::kPanMinimum)
        return;
    m_dragging = true;
    // The offset is the whole way from the press, not the part since the last move.
    m_zoom.drag(t);
    layoutPreview();
}

void DetailPhotoArea::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressedAt || event->button() != Qt::LeftButton)
        return;
    const QPointF t = event->position() - *m_pressedAt;
    // Cleared before the test for a drag, so that a plain click ends the press as well.
    m_pressedAt.reset();
    if (!m_dragging)
        return;
    m_dragging = false;
    // The zoom before the drag ends decides: a drag that panned never pages.
    const auto step = m_zoom.swipe(t, m_view.page().canGoPrevious, m_view.page().canGoNext);
    m_zoom.endDrag();
    // Paging comes last: the step may run setPage, and with it resetZoom and setPreview, before it
    // returns.
    if (step == PhotoDetail::Step::forward)
        m_view.stepForward();
    else if (step == PhotoDetail::Step::back)
        m_view.stepBack();
}

void DetailPhotoArea::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_zoom.doubleClick();
    layoutPreview();
}

void DetailPhotoArea::wheelEvent(QWheelEvent* event)
{
    // A wheel turn without Ctrl, or a purely sideways one, is left to the default handling.
    if (!(event->modifiers() & Qt::ControlModifier) || event->angleDelta().y() == 0)
        return QWidget::wheelEvent(event);
    // A usual wheel notch is 120 units: 120 gives 1.25, -240 gives 1.25 to the power -2 = 0.64,
    // and the small deltas of a fine wheel give matching fractions of a step.
    zoomBy(std::pow(kWheelStep, event->angleDelta().y() / 120.0));
    event->accept();
}

bool DetailPhotoArea::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::BeginNativeGesture)
            m_pinch = 1;
        else if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // Each event brings only its own increment, while magnify gets the scale since the
            // gesture began: 0.1 and again 0.1 make 1.21.
            m_pinch *= 1 + gesture->value();
            m_zoom.magnify(m_pinch);
            layoutPreview();
        } else if (gesture->gestureType() == Qt::EndNativeGesture) {
            m_zoom.endMagnify();
            layoutPreview();
        }
        // Native gestures of other kinds are taken here too and have no effect.
        return true;
    }
    return QWidget::event(event);
}
