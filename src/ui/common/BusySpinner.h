#pragma once

#include <QColor>
#include <QObject>
#include <QRect>
#include <QRectF>
#include <QTimer>
#include <QWidget>

class QPainter;

namespace ui {

/// The small turning arc the template views show while a picture renders.
/// While running it repaints only where it was last painted, so a turning
/// spinner never repaints the rest of its widget.
class BusySpinner final : public QObject {
    Q_OBJECT
public:
    static constexpr int kSize = 16;

    explicit BusySpinner(QWidget* widget);

    void setRunning(bool running);
    /// Paints the arc centred at `centre`.
    void paint(QPainter& painter, const QPointF& centre, const QColor& color) const;

private:
    QWidget* m_widget;
    QTimer m_timer;
    mutable QRect m_painted;
    int m_step = 0;
};

/// A widget that is only the turning arc, for rows that show progress in place of an icon.
class SpinnerWidget final : public QWidget {
    Q_OBJECT
public:
    explicit SpinnerWidget(QWidget* parent = nullptr);
    void setColor(const QColor& color);
    QSize sizeHint() const override { return {BusySpinner::kSize, BusySpinner::kSize}; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    BusySpinner m_spinner;
    QColor m_color;
};

} // namespace ui
