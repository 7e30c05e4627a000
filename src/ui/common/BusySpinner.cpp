/*
 * Turns an arc by a timer: each tick advances a step and asks for a repaint, and the widget's
 * paint code calls paint(), which draws that step and remembers where. The remembered rectangle
 * limits the next repaint, which is why the const paint() writes to a member. SpinnerWidget runs
 * its spinner only while shown.
 */
#include "ui/common/BusySpinner.h"

#include <QPainter>
#include <QWidget>

namespace ui {

namespace {

constexpr int kIntervalMs = 80;
constexpr int kSteps = 12;

} // namespace

BusySpinner::BusySpinner(QWidget* widget)
    : QObject(widget)
    , m_widget(widget)
{
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kSteps;
        // Before the first paint no place is known, so the whole widget is repainted.
        if (m_painted.isValid())
            m_widget->update(m_painted);
        else
            m_widget->update();
    });
}

void BusySpinner::setRunning(bool running)
{
    // Starting an active QTimer begins its interval again, so repeated calls would delay the next
    // step.
    if (running && !m_timer.isActive())
        m_timer.start();
    else if (!running)
        m_timer.stop();
}

void BusySpinner::paint(QPainter& painter, const QPointF& centre, const QColor& color) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    const QRectF box(centre.x() - kSize / 2.0 + 1, centre.y() - kSize / 2.0 + 1, kSize - 2, kSize - 2);
    // Angles are in sixteenths of a degree and positive is anticlockwise, so the minus turns the
    // arc clockwise: step 3 starts at -3 * 30 * 16 = -1440, a quarter turn.
    painter.drawArc(box, -m_step * (360 / kSteps) * 16, 270 * 16);
    painter.restore();
    m_painted = box.toAlignedRect().adjusted(-2, -2, 2, 2);
}

SpinnerWidget::SpinnerWidget(QWidget* parent)
    : QWidget(parent)
    , m_spinner(this)
    , m_color(palette().color(QPalette::WindowText))
{
    setFixedSize(BusySpinner::kSize, BusySpinner::kSize);
}

void SpinnerWidget::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void SpinnerWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_spinner.setRunning(true);
}

void SpinnerWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_spinner.setRunning(false); // a hidden spinner costs nothing
}

void SpinnerWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_spinner.paint(painter, QRectF(rect()).center(), m_color);
}

} // namespace ui
