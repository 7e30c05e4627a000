#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

/// A 10-pixel dot that starts breathing (fading and shrinking, back and
/// forth every 0.8 s) the first time it is shown.
class PulsingDot final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 10;
    static constexpr int kPeriodMs = 800;

    explicit PulsingDot(QColor color, QWidget* parent = nullptr);

    void setColor(const QColor& color);
    /// Set from the first showing on, never cleared.
    bool pulse() const { return m_pulse; }

    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    bool m_pulse = false;
    QTimer m_timer;
    qint64 m_startMs = 0;
};
