/*
 * Turns hovering and left-button drags on a narrow strip into an animated bar and width changes.
 * Enter, leave and the controller's drag signal feed animateTo, which moves one progress value
 * between 0 and 1; width and opacity derive from it at paint time. A drag sends the controller the
 * total distance from the press, not steps.
 */
#include "ui/templates/VraxSidebarResizeHandle.h"

#include "presentation/ThemeManager.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr double kRestingWidth = 3;
constexpr double kActiveWidth = 5;
constexpr double kActiveOpacity = 0.7;

} // namespace

VraxSidebarResizeHandle::VraxSidebarResizeHandle(VraxTemplateSidebarController& controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(&controller)
{
    setFixedWidth(kWidth);
    setCursor(Qt::SizeHorCursor); // the pointer's cursor while over the strip; it cannot get stuck
    setAttribute(Qt::WA_Hover);
    m_animation.setDuration(kAnimationMs);
    m_animation.setEasingCurve(QEasingCurve::OutQuad);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        update();
    });
    connect(&controller, &VraxTemplateSidebarController::dragStateChanged, this, [this] { animateTo(isActive()); });
}

bool VraxSidebarResizeHandle::isActive() const
{
    return m_hovering || (m_controller && m_controller->dragStartWidth());
}

double VraxSidebarResizeHandle::barWidth() const
{
    // Halfway, at progress 0.5, this gives 3 + 2 * 0.5 = 4, and barOpacity gives 0.35.
    return kRestingWidth + (kActiveWidth - kRestingWidth) * m_progress;
}

double VraxSidebarResizeHandle::barOpacity() const
{
    return kActiveOpacity * m_progress;
}

void VraxSidebarResizeHandle::animateTo(bool active)
{
    const double target = active ? 1.0 : 0.0;
    // Already heading there: restarting would reset the clock on repeated signals and delay the
    // arrival.
    if (m_animation.state() == QAbstractAnimation::Running && m_animation.endValue().toDouble() == target)
        return;
    m_animation.stop();
    // Starting from the value now shown lets a reversal midway go on without a jump.
    m_animation.setStartValue(m_progress);
    m_animation.setEndValue(target);
    m_animation.start();
}

void VraxSidebarResizeHandle::paintEvent(QPaintEvent*)
{
    if (barOpacity() <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor bar = ::palette(ThemeManager::shared().current()).foreground;
    bar.setAlphaF(static_cast<float>(barOpacity()));
    const double w = barWidth();
    p.fillRect(QRectF((width() - w) / 2, 0, w, height()), bar);
}

void VraxSidebarResizeHandle::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hovering = true;
    animateTo(true);
}

void VraxSidebarResizeHandle::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovering = false;
    // The bar stays wide if the controller still holds a drag's start width.
    animateTo(isActive());
}

void VraxSidebarResizeHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    // A press is not yet a drag; a click without movement never reaches the controller.
    m_dragging = false;
    m_pressX = event->globalPosition().x();
    event->accept();
}

void VraxSidebarResizeHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || !m_controller)
        return;
    // Screen positions: the strip itself moves as the sidebar widens.
    const double translation = event->globalPosition().x() - m_pressX;
    // Tested until the drag begins; after that, moving back to distance 0 is reported too.
    if (!m_dragging && std::abs(translation) < kDragThreshold)
        return;
    m_dragging = true;
    m_controller->dragChanged(translation);
}

void VraxSidebarResizeHandle::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    // Ends only a drag that dragChanged has begun.
    if (m_dragging && m_controller)
        m_controller->dragEnded();
    m_dragging = false;
}
