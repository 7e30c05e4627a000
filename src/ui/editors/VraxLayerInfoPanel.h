#pragma once

#include "templates/VraxLayerEditorState.h"

#include <QScrollArea>
#include <QUuid>

#include <vector>

class QLabel;
class QToolButton;
class QVBoxLayout;
class VraxLayerGroup;

/// The layer editor's right-hand panel: undo and redo with the history
/// counters, the banner of unsaved edits with Save and "Revert all", the
/// paper with its sizes, and one group per layer, topmost first, whose open
/// group is the selected layer.
class VraxLayerInfoPanel final : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kWidth = 260;

    VraxLayerInfoPanel(VraxLayerEditorState& state, double displayDPI, QWidget* parent = nullptr);

    /// Re-reads everything from the editor state.
    void refresh();

private:
    QWidget* buildToolbar();
    QWidget* buildBanner();
    QWidget* buildPaper();
    void refreshPaper();
    void rebuildGroupsIfNeeded();

    VraxLayerEditorState& m_state;
    double m_dpi;
    QToolButton* m_undo = nullptr;
    QToolButton* m_redo = nullptr;
    QLabel* m_counter = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_bannerText = nullptr;
    QToolButton* m_save = nullptr;
    QToolButton* m_revertAll = nullptr;
    QToolButton* m_paperToggle = nullptr;
    QLabel* m_paperPoints = nullptr;
    QLabel* m_paperInches = nullptr;
    QWidget* m_paperContent = nullptr;
    std::vector<QLabel*> m_paperValues;
    QLabel* m_layerCount = nullptr;
    QLabel* m_noLayers = nullptr;
    QVBoxLayout* m_groupsLayout = nullptr;
    std::vector<VraxLayerGroup*> m_groups;
    QString m_groupsSignature;
};

/// One layer's group in the inspector: its label row (icon, type, a dot while
/// edited, summary, z badge) and, while the layer is selected, its properties.
class VraxLayerGroup final : public QWidget {
    Q_OBJECT
public:
    VraxLayerGroup(VraxLayerEditorState& state, const VraxLayerHandle& handle, double displayDPI, QWidget* parent);

    bool showsDot() const;
    /// The texts of the open group's rows, title and value joined by ": ".
    QStringList rowTexts() const;

    void refresh(const VraxLayerHandle& handle);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void toggle();
    void rebuildContent();

    VraxLayerEditorState& m_state;
    VraxLayerHandle m_handle;
    double m_dpi;
    bool m_open = false;
    QWidget* m_labelRow = nullptr;
    QToolButton* m_disclosure = nullptr;
    QLabel* m_type = nullptr;
    QWidget* m_dot = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_z = nullptr;
    QWidget* m_content = nullptr;
    QToolButton* m_reset = nullptr;
    QStringList m_rowTexts;
};
