#pragma once

#include <QAbstractButton>

#include <cstdint>

/// A small zoom button of the subject editor: a press sends one zoom stage
/// (the factor 1.05, or its reciprocal for `out`) and holding it repeats the
/// stage until it is released. It keeps no count; the owner applies each
/// factor and its own limits.
class ZoomHoldButton final : public QAbstractButton {
    Q_OBJECT

public:
    enum class Direction : std::uint8_t { in, out };
    static constexpr double kStepFactor = 1.05;

    ZoomHoldButton(
        const char* systemImage, const QString& accessibilityLabel, Direction direction, QWidget* parent = nullptr);

    /// 1.05 zooming in, 1 / 1.05 zooming out.
    double factor() const { return m_direction == Direction::in ? kStepFactor : 1.0 / kStepFactor; }

    QSize sizeHint() const override { return {28, 22}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void step(double factor);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    Direction m_direction;
};
