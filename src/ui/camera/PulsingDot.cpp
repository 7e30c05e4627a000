/*
 * Paints a dot whose opacity and size follow an eased wave worked out from the time since the
 * first showing. The timer only asks for repaints, so a late tick skips ahead instead of slowing
 * the rhythm.
 */
#include "ui/camera/PulsingDot.h"

#include <QDateTime>
#include <QPainter>

#include <cmath>

PulsingDot::PulsingDot(QColor color, QWidget* parent)
    : QWidget(parent)
    , m_color(std::move(color))
{
    setFixedSize(kSize, kSize);
    m_timer.setInterval(40);
    connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void PulsingDot::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void PulsingDot::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_pulse) {
        m_pulse = true;
        m_startMs = QDateTime::currentMSecsSinceEpoch();
        m_timer.start();
    }
}

void PulsingDot::paintEvent(QPaintEvent*)
{
    // 0 at the full look, 1 at the faint one, eased in and out each pass.
    double phase = 0;
    if (m_pulse) {
        // t runs from 0 to 2 over 1600 ms, and its second half is mirrored. At 400 ms and at 1200
        // ms linear is 0.5, giving opacity 0.65 and scale 0.925.
        const double t = double((QDateTime::currentMSecsSinceEpoch() - m_startMs) % (2 * kPeriodMs)) / kPeriodMs;
        const double linear = t <= 1 ? t : 2 - t;
        phase = (1 - std::cos(linear * M_PI)) / 2;
    }
    const double opacity = 1.0 - 0.7 * phase;
    const double scale = 1.0 - 0.15 * phase;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    const double d = kSize * scale;
    painter.drawEllipse(QRectF((kSize - d) / 2, (kSize - d) / 2, d, d));
}
