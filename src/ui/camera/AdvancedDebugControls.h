#pragma once

#include <QWidget>

class CanonCameraManager;
class QPushButton;

/// The step-by-step camera controls folded away in the tether screen's
/// session panel: eight titled sections of small buttons, each calling one
/// command of the Canon camera manager. Always enabled; the manager's status
/// line says how each went.
class AdvancedDebugControls final : public QWidget {
    Q_OBJECT
public:
    explicit AdvancedDebugControls(CanonCameraManager& camera, QWidget* parent = nullptr);

    /// The button labelled `label` (the Collect button by its prefix "Collect ("); null when none.
    QPushButton* button(const QString& label) const;
    /// The section titles as shown (upper case).
    QStringList sectionTitles() const;

private:
    void updateCollectLabel();

    CanonCameraManager& m_camera;
    QPushButton* m_collect = nullptr;
};
