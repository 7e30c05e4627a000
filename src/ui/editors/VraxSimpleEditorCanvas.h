#pragma once

#include "templates/VraxSimpleEditState.h"
#include "ui/editors/VraxSimpleLayerContent.h"

#include <QWidget>

#include <optional>

namespace ui {
class PaintedTexts;
}

/// The simple layer editor's canvas: the paper fitted into the widget with
/// every layer in z-order at its current frame, the active layer outlined
/// with four corner dots. A click picks the topmost layer under the pointer
/// (the bare paper clears the choice), a drag of 4 points anywhere moves the
/// active layer, a drag from a corner dot resizes it.
class VraxSimpleEditorCanvas final : public QWidget {
    Q_OBJECT
public:
    /// Diameter of a corner dot, screen points.
    static constexpr double kDotSize = 12;

    VraxSimpleEditorCanvas(VraxSimpleEditState& state, QWidget* parent = nullptr);

    VraxSimpleLayerContent::Inputs& inputs() { return m_inputs; }

    double scale() const;
    /// The paper's rectangle in widget coordinates.
    QRectF paperRect() const;
    /// Layer `idx`'s rectangle in widget coordinates.
    QRectF layerRect(int idx) const;
    /// The centre of a corner dot of the active layer, widget coordinates.
    std::optional<QPointF> cornerCentre(VraxSimpleEditState::ResizeCorner corner) const;

    QSize sizeHint() const override { return {640, 480}; }
    /// A press of the pointer is being followed (a tap, a drag or a resize).
    bool isGesturing() const { return m_gesture != Gesture::none; }

signals:
    void gestureEnded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Gesture { none, pending, move, resize };
    void paintEmpty(QPainter& painter, ui::PaintedTexts& texts);
    void paintHandles(QPainter& painter, const QRectF& rect);
    std::optional<VraxSimpleEditState::ResizeCorner> cornerAt(const QPointF& point) const;
    void tap(const QPointF& point);

    VraxSimpleEditState& m_state;
    VraxSimpleLayerContent::Inputs m_inputs;
    Gesture m_gesture = Gesture::none;
    QPointF m_pressPoint;
    int m_resizeIdx = -1;
    VraxSimpleEditState::ResizeCorner m_corner = VraxSimpleEditState::ResizeCorner::topLeft;
};
