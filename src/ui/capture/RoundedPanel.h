#pragma once

#include <QWidget>

namespace ui {

/// A rounded rectangle behind its children: the window's text colour at a low
/// opacity, so it reads as a quiet tile in every theme, with an optional
/// border of the same colour.
class RoundedPanel final : public QWidget {
    Q_OBJECT
public:
    RoundedPanel(qreal radius, qreal fillOpacity, bool border, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_radius;
    qreal m_fillOpacity;
    bool m_border;
};

} // namespace ui
