#pragma once

#include "camera/CanonDebugCommands.h"
#include "camera/TetherStatusTexts.h"

#include <QWidget>

class AdvancedDebugControls;
class CanonTethering;
class PulsingDot;
class QLabel;
class QPushButton;
namespace ui {
class SpinnerWidget;
}
class QScrollArea;
class QToolButton;

/// The tether screen's session rows: the title, the status pill, "Start
/// Session" and "Stop Session", the advanced controls folded away (collapsed
/// whenever the panel is made) and the manager's latest status line.
class SessionDebugPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAdvancedMaxHeight = 360;
    static constexpr int kStatusLines = 3;

    explicit SessionDebugPanel(CanonTethering& tethering, QWidget* parent = nullptr);

    /// What the pill shows now.
    QString pillText() const;
    bool isAdvancedExpanded() const;
    /// The status line as shown; empty while hidden.
    QString statusLine() const;

private:
    void updatePill();
    void updateStatus();
    void setExpanded(bool expanded);

    CanonTethering& m_tethering;
    CanonDebugCommands m_commands;
    TetherStatusTexts::SessionPill m_pill;
    QWidget* m_pillFrame;
    ui::SpinnerWidget* m_spinner;
    PulsingDot* m_dot;
    QLabel* m_symbol;
    QLabel* m_text;
    QLabel* m_detail;
    QPushButton* m_start;
    QPushButton* m_stop;
    QToolButton* m_toggle;
    QScrollArea* m_scroll;
    AdvancedDebugControls* m_advanced;
    QLabel* m_status;
};
