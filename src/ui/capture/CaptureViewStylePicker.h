#pragma once

#include "presentation/CaptureViewStyle.h"

#include <QWidget>

#include <array>

class QToolButton;

/// The row of four icon buttons that chooses the capture screen's layout
/// style. It stores nothing: a click reports the style (`styleChosen`), and
/// the host hands the stored style back with `setStyle`, which moves the highlight.
class CaptureViewStylePicker final : public QWidget {
    Q_OBJECT
public:
    explicit CaptureViewStylePicker(CaptureViewStyle style = CaptureViewStyle::grid, QWidget* parent = nullptr);

    void setStyle(CaptureViewStyle style);
    QToolButton* button(CaptureViewStyle style) const;

signals:
    /// A button was clicked (also the current style's).
    void styleChosen(CaptureViewStyle style);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    CaptureViewStyle m_style;
    std::array<QToolButton*, 4> m_buttons{};
    bool m_refreshing = false;
};
