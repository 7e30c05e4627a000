#pragma once

#include "templates/VraxTemplateSidebarController.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

/// The strip over the sidebar's trailing edge that resizes it: a thin bar
/// that widens and shows while the pointer is over it or a drag is under
/// way, the left-right resize cursor, and drags that set the width through
/// the controller (which clamps and stores it).
class VraxSidebarResizeHandle final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 20;
    static constexpr int kDragThreshold = 1;
    static constexpr int kAnimationMs = 120;

    explicit VraxSidebarResizeHandle(VraxTemplateSidebarController& controller, QWidget* parent = nullptr);

    /// The bar is shown wide while hovered or dragged.
    bool isActive() const;
    /// The bar's width and opacity now (animated towards 5 and 0.7, or 3 and 0).
    double barWidth() const;
    double barOpacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void animateTo(bool active);

    QPointer<VraxTemplateSidebarController> m_controller;
    QVariantAnimation m_animation; // 0 = resting, 1 = active
    double m_progress = 0;
    bool m_hovering = false;
    bool m_pressed = false;
    bool m_dragging = false;
    double m_pressX = 0;
};
