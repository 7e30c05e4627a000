/*
 * Dims the parent and paints a turning arc on top. A timer advances a step and asks for a repaint;
 * the show and hide handlers start and stop it, so it ticks only while the overlay is shown.
 */
#include "ui/capture/BusyOverlay.h"

#include "presentation/ThemeColors.h"
#include "ui/common/BusySpinner.h"

#include <QPainter>

namespace {

constexpr int kSteps = 12;
constexpr double kSide = ui::BusySpinner::kSize * 1.5;

} // namespace

BusyOverlay::BusyOverlay(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kSteps;
        update();
    });
    hide();
}

void BusyOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ContentColors::scrim(0.3));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ContentColors::mark(), 3, Qt::SolidLine, Qt::RoundCap));
    const QPointF centre = QRectF(rect()).center();
    const QRectF box(centre.x() - kSide / 2, centre.y() - kSide / 2, kSide, kSide);
    // Qt takes sixteenths of a degree, anticlockwise, so the minus turns the arc clockwise: step 3
    // starts at -90 degrees.
    painter.drawArc(box, -m_step * (360 / kSteps) * 16, 270 * 16);
}

void BusyOverlay::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void BusyOverlay::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}
