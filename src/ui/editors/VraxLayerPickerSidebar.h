#pragma once

#include "templates/VraxAddLayerKind.h"
#include "templates/VraxTemplate.h"
#include "templates/VraxTemplateSerializer.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QToolButton;
class QVBoxLayout;
class VraxLayerRow;

/// The layer list beside the simple editor's canvas: the paper size, the
/// layer count with an Add menu, and one row per layer, topmost first. The
/// row of the selected layer is expanded and shows the layer's frame, the
/// edit fields of a text box or stamp and the order, replace and delete
/// buttons. The sidebar changes no template: every change leaves through a
/// callback, and the host hands the reloaded template back with
/// setTemplate(). Every layer index it hands out is the layer's position in
/// the template's layer list. A callback that is not set removes its controls.
class VraxLayerPickerSidebar final : public QWidget {
    Q_OBJECT
public:
    using ReplaceGraphic = std::function<void(int index)>;
    using MoveLayer = std::function<void(int index, int step)>; ///< step +1 forward, -1 backward
    using AddLayer = std::function<void(AddLayerKind kind)>;
    using DeleteLayer = std::function<void(int index)>;
    using UpdateTextbox = std::function<void(int index, const VraxTemplateSerializer::TextboxEdits& edits)>;
    using UpdateStamp = std::function<void(int index, const VraxTemplateSerializer::StampEdits& edits)>;

    struct Callbacks {
        ReplaceGraphic onReplaceGraphic;
        MoveLayer onMoveLayer;
        AddLayer onAddLayer;
        DeleteLayer onDeleteLayer;
        UpdateTextbox onUpdateTextbox;
        UpdateStamp onUpdateStamp;
    };

    static constexpr double kDefaultDisplayDPI = 300;

    explicit VraxLayerPickerSidebar(VraxTemplate vraxTemplate, std::optional<int> selectedIndex = std::nullopt,
        double displayDPI = kDefaultDisplayDPI, Callbacks callbacks = {}, QWidget* parent = nullptr);
    ~VraxLayerPickerSidebar() override;

    /// Shows `vraxTemplate`; the selected row stays expanded and its edit
    /// fields keep what the operator has typed.
    void setTemplate(VraxTemplate vraxTemplate);
    const VraxTemplate& vraxTemplate() const { return m_template; }

    std::optional<int> selectedIndex() const { return m_selectedIndex; }
    /// The host's side of the selection (the canvas shares it); emits nothing.
    void setSelectedIndex(std::optional<int> index);

    double displayDPI() const { return m_displayDPI; }
    void setDisplayDPI(double dpi);

    void setOnReplaceGraphic(ReplaceGraphic callback);
    void setOnMoveLayer(MoveLayer callback);
    void setOnAddLayer(AddLayer callback);
    void setOnDeleteLayer(DeleteLayer callback);
    void setOnUpdateTextbox(UpdateTextbox callback);
    void setOnUpdateStamp(UpdateStamp callback);
    const Callbacks& callbacks() const { return m_callbacks; }

    VraxLayerRow* rowForIndex(int index) const;

signals:
    /// The operator selected a row or cleared the selection.
    void selectedIndexChanged(std::optional<int> index);

private:
    friend class VraxLayerRow;
    void rebuild();
    void rebuildHeader();
    void rebuildRows();
    void select(std::optional<int> index);

    VraxTemplate m_template;
    std::optional<int> m_selectedIndex;
    double m_displayDPI;
    Callbacks m_callbacks;

    QVBoxLayout* m_stack = nullptr;
    QLabel* m_sizeValue = nullptr;
    QLabel* m_dpiValue = nullptr;
    QLabel* m_count = nullptr;
    QToolButton* m_addButton = nullptr;
    QWidget* m_header = nullptr;
    QWidget* m_rowsBox = nullptr;
    std::vector<VraxLayerRow*> m_rows;
};
