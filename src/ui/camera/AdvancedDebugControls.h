#pragma once

#include "camera/CanonDebugCommands.h"

#include <QWidget>

class CanonTethering;
class QPushButton;

/// The step-by-step camera controls folded away in the tether screen's
/// session panel: eight titled sections of small buttons, each calling one
/// of the Canon body's step-by-step commands ("Shoot": the manager's own
/// release). Always enabled; the manager's status line says how each went.
class AdvancedDebugControls final : public QWidget {
    Q_OBJECT
public:
    explicit AdvancedDebugControls(CanonTethering& tethering, QWidget* parent = nullptr);

    /// The button labelled `label` (the Collect button by its prefix "Collect ("); null when none.
    QPushButton* button(const QString& label) const;
    /// The section titles as shown (upper case).
    QStringList sectionTitles() const;

private:
    void updateCollectLabel();

    CanonDebugCommands m_commands;
    CanonTethering& m_tethering;
    QPushButton* m_collect = nullptr;
};
