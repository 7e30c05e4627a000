/*
 * Paints the template's page scaled into the widget and turns left-button input into calls on
 * VraxSimpleEditState, whose changed signal repaints the canvas. Painting and the corner hit test
 * share scale() and layerRect(), so a dot is hit where it is drawn. A press on a corner dot starts
 * a resize; another press is pending until it passes the drag threshold and becomes a move, or is
 * released and becomes a tap. On release the state is told first and gestureEnded follows.
 */
#include "ui/editors/VraxSimpleEditorCanvas.h"

#include "presentation/ThemeColors.h"
#include "ui/common/Icons.h"
#include "ui/common/PaintedText.h"
#include "ui/common/TextStyles.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScopeGuard>

#include <cmath>

namespace {

using Corner = VraxSimpleEditState::ResizeCorner;
// Drawing order of the dots; cornerAt walks it backwards, so reordering changes which of two
// overlapping dots is hit.
constexpr Corner kCorners[] = {Corner::topLeft, Corner::topRight, Corner::bottomLeft, Corner::bottomRight};

QPointF cornerOf(const QRectF& rect, Corner corner)
{
    switch (corner) {
    case Corner::topLeft: return rect.topLeft();
    case Corner::topRight: return rect.topRight();
    case Corner::bottomLeft: return rect.bottomLeft();
    case Corner::bottomRight: return rect.bottomRight();
    }
    return rect.topLeft();
}

QColor accent(const QWidget& widget, double alpha = 1)
{
    QColor color = widget.palette().color(QPalette::Highlight);
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

VraxSimpleEditorCanvas::VraxSimpleEditorCanvas(VraxSimpleEditState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMouseTracking(false);
    connect(&m_state, &VraxSimpleEditState::changed, this, qOverload<>(&QWidget::update));
}

double VraxSimpleEditorCanvas::scale() const
{
    return VraxSimpleEditState::canvasScale(QSizeF(size()), m_state.templ().size);
}

QRectF VraxSimpleEditorCanvas::paperRect() const
{
    return VraxSimpleEditState::paperRect(QSizeF(size()), m_state.templ().size);
}

QRectF VraxSimpleEditorCanvas::layerRect(int idx) const
{
    // screenRect is relative to the page's corner, so the page's offset is added: (10, 20) on a
    // page at (30, 5) becomes (40, 25) in the widget.
    return m_state.screenRect(idx, scale()).translated(paperRect().topLeft());
}

std::optional<QPointF> VraxSimpleEditorCanvas::cornerCentre(Corner corner) const
{
    const auto idx = m_state.movableIndex();
    if (!idx || !(scale() > 0))
        return std::nullopt;
    return cornerOf(layerRect(*idx), corner);
}

void VraxSimpleEditorCanvas::paintEmpty(QPainter& painter, ui::PaintedTexts& texts)
{
    const QIcon icon = ui::symbolIcon(u"rectangle.dashed", *this, QPalette::PlaceholderText);
    const QRectF area = rect();
    const QSize iconSize(40, 40);
    // The icon's lower edge meets the centre line. In a 400 by 300 widget it starts at (180, 110)
    // and ends at y = 150, with the text at y = 156.
    const QPointF iconTop(area.center().x() - iconSize.width() / 2.0, area.center().y() - 40);
    icon.paint(&painter, QRect(iconTop.toPoint(), iconSize));
    painter.setFont(ui::textStyleFont(font(), ui::TextStyle::title2));
    painter.setPen(palette().color(QPalette::WindowText));
    texts.draw(painter, QRectF(0, area.center().y() + 6, area.width(), 30), Qt::AlignHCenter | Qt::AlignTop,
        QStringLiteral("Template canvas has no size"));
}

void VraxSimpleEditorCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    ui::PaintedTexts texts(*this);
    const QSizeF paper = m_state.templ().size;
    if (!(paper.width() > 0) || !(paper.height() > 0)) {
        paintEmpty(painter, texts);
        return;
    }
    painter.fillRect(rect(), ContentColors::neutralTint(0.12));
    const double s = scale();
    if (!(s > 0))
        return;
    const QRectF page = paperRect();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setClipRect(page);
    QPainterPath face;
    // Half a pixel inwards puts the 1-pixel edge line wholly inside the clip set above.
    face.addRoundedRect(page.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.fillPath(face, ContentColors::blankPaper());
    painter.setPen(QPen(withOpacity(ContentColors::paperEdge(), 0.45), 1));
    painter.drawPath(face);

    // One time for the whole pass, so that layers showing it can't disagree.
    m_inputs.now = QDateTime::currentDateTime();
    m_inputs.labels = &texts;
    // texts lives only for this call. The guard clears the pointer on leaving, so m_inputs, a
    // member, doesn't keep a dangling one.
    const auto forget = qScopeGuard([this] { m_inputs.labels = nullptr; });
    const auto active = m_state.movableIndex();
    for (const int idx : m_state.drawingOrder()) {
        const QRectF r = layerRect(idx);
        painter.save();
        VraxSimpleLayerContent::paint(painter, m_state.templ().layers[std::size_t(idx)], r, m_inputs);
        painter.restore();
        // An empty active matches no index. The handles come right after their own layer, so
        // layers later in the order paint over them.
        if (active == idx)
            paintHandles(painter, r);
    }
}

void VraxSimpleEditorCanvas::paintHandles(QPainter& painter, const QRectF& r)
{
    painter.save();
    QPen dashed(accent(*this, 0.7), 2);
    dashed.setDashPattern({2, 1.5}); // 4 on, 3 off at width 2
    painter.setPen(dashed);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r.adjusted(1, 1, -1, -1));
    painter.setPen(QPen(ContentColors::mark(), 1.5));
    painter.setBrush(accent(*this));
    for (const Corner corner : kCorners) {
        const QPointF c = cornerOf(r, corner);
        painter.drawEllipse(c, kDotSize / 2, kDotSize / 2);
    }
    painter.restore();
}

std::optional<Corner> VraxSimpleEditorCanvas::cornerAt(const QPointF& point) const
{
    // The last drawn dot lies on top.
    for (auto it = std::rbegin(kCorners); it != std::rend(kCorners); ++it) {
        const auto centre = cornerCentre(*it);
        if (centre && std::hypot(point.x() - centre->x(), point.y() - centre->y()) <= kDotSize / 2)
            return *it;
    }
    return std::nullopt;
}

void VraxSimpleEditorCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !(scale() > 0)) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressPoint = event->position();
    if (const auto corner = cornerAt(m_pressPoint)) {
        // A corner drag starts at once: touching a dot already applies the minimum size.
        m_gesture = Gesture::resize;
        // cornerAt finds a dot only when a movable layer exists, so the dereference holds. The
        // index is kept for the whole drag.
        m_resizeIdx = *m_state.movableIndex();
        m_corner = *corner;
        m_state.resizeChanged(m_resizeIdx, m_corner, QSizeF(0, 0), scale());
    } else {
        m_gesture = Gesture::pending;
    }
    event->accept();
}

void VraxSimpleEditorCanvas::mouseMoveEvent(QMouseEvent* event)
{
    // Measured from the press point, not from the last event, so the state gets the total shift
    // each time.
    const QPointF delta = event->position() - m_pressPoint;
    switch (m_gesture) {
    case Gesture::none: return;
    case Gesture::pending:
        // 3 right and 4 down count as a distance of 5. Once past the threshold the gesture stays a
        // move, even if the pointer returns, and no longer ends as a tap.
        if (std::hypot(delta.x(), delta.y()) < VraxSimpleEditState::kDragThreshold)
            return;
        m_gesture = Gesture::move;
        [[fallthrough]];
    case Gesture::move: m_state.dragChanged(QSizeF(delta.x(), delta.y()), scale()); return;
    case Gesture::resize: m_state.resizeChanged(m_resizeIdx, m_corner, QSizeF(delta.x(), delta.y()), scale()); return;
    }
}

void VraxSimpleEditorCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const Gesture gesture = m_gesture;
    // Cleared before the state is called, so a mouse event handled during that call finds no
    // gesture in progress.
    m_gesture = Gesture::none;
    switch (gesture) {
    case Gesture::none: return;
    case Gesture::pending: tap(event->position()); break;
    case Gesture::move: m_state.dragEnded(); break;
    case Gesture::resize: m_state.resizeEnded(); break;
    }
    emit gestureEnded();
}

void VraxSimpleEditorCanvas::tap(const QPointF& point)
{
    const QRectF page = paperRect();
    if (!page.contains(point))
        return; // the margin: nothing
    // layerAt is given a point relative to the page's corner. A tap that finds no layer clears the
    // active one.
    if (const auto idx = m_state.layerAt(point - page.topLeft(), scale()))
        m_state.setActiveIndex(*idx);
    else
        m_state.setActiveIndex(std::nullopt);
}
