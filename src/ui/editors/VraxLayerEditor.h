#pragma once

#include "templates/VraxLayerEditorState.h"
#include "templates/VraxTemplate.h"

#include <QImage>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

class VraxArrowKeyFilter;
class VraxLayerEditorCanvas;
class VraxLayerInfoPanel;

/// What the host gives the layer editor besides the template, each optional.
struct VraxLayerEditorInputs {
    /// A graphic layer's picture by its file path; a null image when there is none.
    using AssetResolver = std::function<QImage(const QString& filepath)>;

    AssetResolver assetResolver = {};
    /// When given, the host owns the selection; call noticeExternalSelection()
    /// after changing it.
    std::optional<VraxLayerSelectionBinding> externalSelection = std::nullopt;
    VraxLayerEditorState::SelectionCallback onSelectionChange = {};
    bool showInspector = true;
    double displayDPI = 300;
    /// The edited frames by layer index (template units); true when stored.
    VraxLayerEditorState::SaveCallback onSave = {};
    /// Names the template being edited (the host passes its file path); a
    /// different value empties the edit history.
    QVariant templateIdentity = {};
};

/// The template layer editor: the template's paper scaled to fit, every layer
/// drawn at its current frame, moved and resized with the pointer and the
/// arrow keys with undo and redo, and (optionally) an inspector panel of the
/// paper and the layers with Save and "Revert all". Edits stay in memory
/// until Save hands them to the host; the template itself is never changed.
class VraxLayerEditor final : public QWidget {
    Q_OBJECT
public:
    using Inputs = VraxLayerEditorInputs;

    explicit VraxLayerEditor(VraxTemplate vraxTemplate, Inputs inputs = {}, QWidget* parent = nullptr);
    ~VraxLayerEditor() override;

    /// The host's reloaded or replaced template; edits and selection stay on
    /// their positions.
    void setTemplate(VraxTemplate vraxTemplate);
    /// A different identity clears the edit history and any gesture in progress.
    void setTemplateIdentity(const QVariant& identity);
    void setShowInspector(bool show);
    /// The host changed its external selection.
    void noticeExternalSelection();

    /// Save, as the inspector's button does.
    void save() { m_state.triggerSave(); }

    VraxLayerEditorState& state() { return m_state; }
    VraxLayerEditorCanvas* canvas() const { return m_canvas; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildInspector();

    Inputs m_inputs;
    VraxLayerEditorState m_state;
    VraxLayerEditorCanvas* m_canvas = nullptr;
    QWidget* m_divider = nullptr;
    QWidget* m_inspectorPanel = nullptr;
    VraxLayerInfoPanel* m_inspector = nullptr;
    VraxArrowKeyFilter* m_keys = nullptr;
};
