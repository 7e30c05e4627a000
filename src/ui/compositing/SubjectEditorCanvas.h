#pragma once

#include "compositing/SubjectEditorModel.h"

#include <QImage>
#include <QPointF>
#include <QWidget>

#include <optional>

/// The subject editor's canvas: the background fitted in black, the subject
/// placed by the model over it, the overlay on top, clipped to the working
/// area. A drag of at least 10 pixels moves the subject, a pinch scales it,
/// a double click resets it; the whole canvas takes the gestures.
class SubjectEditorCanvas final : public QWidget {
    Q_OBJECT

public:
    SubjectEditorCanvas(SubjectEditorModel& model, QImage subject, QImage background, std::optional<QImage> overlay,
        QWidget* parent = nullptr);

    /// Black space kept free on each side of the working area.
    void setMargin(double margin);
    /// While false, drags, pinches and double clicks leave the placement alone.
    void setEditable(bool editable);
    /// Another template under the same subject.
    void setTemplate(QImage background, std::optional<QImage> overlay);

    /// The working area in the canvas as it is now.
    QRectF workingArea() const;
    /// Where the subject is drawn now.
    QRectF subjectRect() const;

    /// How far the pointer must move before a press becomes a drag.
    static constexpr int kDragThreshold = 10;

signals:
    /// The model changed by a gesture on the canvas.
    void placementChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    SubjectEditorModel& m_model;
    QImage m_subject;
    QImage m_background;
    std::optional<QImage> m_overlay;
    double m_margin = 0;
    bool m_editable = true;
    std::optional<QPointF> m_pressAt;
    bool m_dragging = false;
    double m_magnification = 1.0;
};
