#pragma once

#include <QTimer>
#include <QWidget>

/// Covers its parent while something the screen waits for runs: black at
/// 30 % opacity with a white turning arc, one and a half times the small
/// spinner, in the centre. It takes the clicks meant for the screen below;
/// the parent keeps its geometry.
class BusyOverlay final : public QWidget {
    Q_OBJECT
public:
    explicit BusyOverlay(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer m_timer;
    int m_step = 0;
};
