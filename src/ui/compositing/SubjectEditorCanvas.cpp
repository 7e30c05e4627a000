/*
 * Draws a subject image between a template's background and optional overlay, and turns mouse and
 * touchpad input into changes of the model's adjustment. The canvas stores just the state of the
 * gesture under way; where the subject lies is worked out anew from the model at each paint.
 * Drags, pinches and the double-click reset each change the model first, then repaint and emit
 * placementChanged().
 */
#include "ui/compositing/SubjectEditorCanvas.h"

#include "compositing/TemplateCompositor.h"
#include "presentation/ThemeColors.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>

#include <algorithm>

SubjectEditorCanvas::SubjectEditorCanvas(
    SubjectEditorModel& model, QImage subject, QImage background, std::optional<QImage> overlay, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_subject(std::move(subject))
    , m_background(std::move(background))
    , m_overlay(std::move(overlay))
{
    // Obliges paintEvent() to cover every pixel, which its scrim fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void SubjectEditorCanvas::setMargin(double margin)
{
    m_margin = std::max(0.0, margin);
    update();
}

// Locking also forgets the press point, so further moves with the button still held do nothing
// until a new press after unlocking.
void SubjectEditorCanvas::setEditable(bool editable)
{
    m_editable = editable;
    if (!editable) {
        // A gesture under way when the lock closes ends where it stands.
        if (m_dragging)
            m_model.endDrag();
        // Called whether or not a pinch is under way, as the canvas has no flag for one.
        m_model.endPinch();
        m_pressAt.reset();
        m_dragging = false;
    }
}

void SubjectEditorCanvas::setTemplate(QImage background, std::optional<QImage> overlay)
{
    m_background = std::move(background);
    m_overlay = std::move(overlay);
    update();
}

QRectF SubjectEditorCanvas::workingArea() const
{
    // A margin wider than half the widget gives an empty area and not a negative one: 30 pixels
    // wide with a margin of 20 would be -10 and becomes 0. The model works from the inner area's
    // own origin, hence the shift by the margin afterwards.
    const QSizeF inner(std::max(0.0, width() - 2 * m_margin), std::max(0.0, height() - 2 * m_margin));
    return SubjectEditorModel::workingArea(inner, QSizeF(m_background.size())).translated(m_margin, m_margin);
}

// The placement is computed for the area's size alone and then moved to its corner. Drags pass the
// same size to the model, so both must keep using workingArea().
QRectF SubjectEditorCanvas::subjectRect() const
{
    const QRectF area = workingArea();
    return TemplateCompositor::placement(QSizeF(m_subject.size()), area.size(), m_model.adjustment())
        .translated(area.topLeft());
}

void SubjectEditorCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ContentColors::scrim());
    const QRectF area = workingArea();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Set after the scrim fill, which has to reach the margins, and before the images, so a
    // subject larger than the template is cut off at its edge.
    painter.setClipRect(area);
    painter.drawImage(area, m_background);
    painter.drawImage(subjectRect(), m_subject);
    if (m_overlay)
        painter.drawImage(area, *m_overlay);
}

void SubjectEditorCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_editable)
        return QWidget::mousePressEvent(event);
    m_pressAt = event->position();
    m_dragging = false;
}

void SubjectEditorCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressAt)
        return;
    // Measured from the press and not from the last move: a press at x = 100 followed by moves to
    // 110 and 130 passes 10 and then 30 to the model.
    const QPointF translation = event->position() - *m_pressAt;
    // Small movements of a click leave the subject alone. Once a drag has begun the threshold no
    // longer applies, so the subject can be brought back to where it started.
    if (!m_dragging && QLineF(QPointF(), translation).length() < kDragThreshold)
        return;
    m_dragging = true;
    m_model.drag(translation, workingArea().size());
    update();
    emit placementChanged();
}

void SubjectEditorCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // A click that never became a drag has nothing to end in the model. No check of m_editable is
    // needed, since locking already ended the drag.
    if (m_dragging)
        m_model.endDrag();
    m_pressAt.reset();
    m_dragging = false;
}

// Sets no press point, so moving the mouse while the second click is held does not start a drag.
void SubjectEditorCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_editable)
        return QWidget::mouseDoubleClickEvent(event);
    m_model.reset();
    update();
    emit placementChanged();
}

bool SubjectEditorCanvas::event(QEvent* event)
{
    // Everything else must reach QWidget::event(), which hands mouse and paint events to the
    // handlers above.
    if (event->type() != QEvent::NativeGesture)
        return QWidget::event(event);
    // Swallowed while locked, so the gesture does not pass on to a parent widget.
    if (!m_editable) {
        event->accept();
        return true;
    }
    // A touchpad pinch arrives as steps of relative magnification.
    const auto* gesture = static_cast<QNativeGestureEvent*>(event);
    switch (gesture->gestureType()) {
    case Qt::BeginNativeGesture: m_magnification = 1.0; break;
    case Qt::ZoomNativeGesture:
        // The steps multiply up to the total since the gesture began, which is what the model
        // receives: two steps of 0.1 give 1.1 and then 1.21.
        m_magnification *= 1.0 + gesture->value();
        m_model.pinch(m_magnification);
        update();
        emit placementChanged();
        break;
    case Qt::EndNativeGesture:
        m_model.endPinch();
        m_magnification = 1.0;
        break;
    default: break;
    }
    event->accept();
    return true;
}
