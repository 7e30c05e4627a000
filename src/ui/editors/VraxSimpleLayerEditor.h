#pragma once

#include "templates/VraxSimpleEditState.h"
#include "templates/VraxTemplate.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

class SimpleEditorKeyMonitor;
class VraxSimpleEditorActionBar;
class VraxSimpleEditorCanvas;

/// The simple layer editor: the template's paper with every layer previewed
/// at its current frame; one active layer at a time is moved by dragging,
/// resized by its corner dots and nudged with the arrow keys, with undo and
/// redo. The action bar above the canvas shows the shift and the number of
/// edited layers and offers "Reset All" and "Save". The editor never changes
/// the template: Save hands the host a map from layer index to frame.
class VraxSimpleLayerEditor final : public QWidget {
    Q_OBJECT
public:
    /// The picture of a graphic layer's file path, or none.
    using AssetResolver = std::function<std::optional<QImage>(const QString& filepath)>;
    using Edits = VraxSimpleEditState::Edits;
    using SaveCallback = VraxSimpleEditState::SaveCallback;

    /// Without `onSave` the editor never offers Save.
    explicit VraxSimpleLayerEditor(VraxTemplate tmpl, AssetResolver assetResolver = {},
        std::optional<QImage> samplePhoto = std::nullopt, SaveCallback onSave = {}, QWidget* parent = nullptr);
    ~VraxSimpleLayerEditor() override;

    /// The host's template after a write; edits and selection stay.
    void setTemplate(VraxTemplate tmpl);
    void setSamplePhoto(std::optional<QImage> photo);

    /// The active layer's index, shared with the host (its layer list): the
    /// host sets it and follows activeLayerIndexChanged. An index that names
    /// no layer leaves the editor without an active layer.
    std::optional<int> activeLayerIndex() const;
    void setActiveLayerIndex(std::optional<int> index);

    /// Moves the active layer by (dx, dy) template units as one undo step; false without one.
    bool nudgeActive(double dx, double dy);
    /// Save: sends the edits (with the gesture under way) to the host's callback.
    bool triggerSave();
    /// The host removed layer `index` from the template: unsaved edits follow their layers.
    void layerRemoved(int index);
    /// The host wrote a new frame for layer `index`: its unsaved frame is dropped.
    void frameWritten(int index);

    VraxSimpleEditState& state() { return *m_state; }
    VraxSimpleEditorCanvas* canvas() const { return m_canvas; }

signals:
    void activeLayerIndexChanged(std::optional<int> index);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();

    VraxSimpleEditState* m_state;
    SimpleEditorKeyMonitor* m_keyMonitor;
    SaveCallback m_onSave;
    VraxSimpleEditorActionBar* m_actionBar;
    QWidget* m_divider;
    VraxSimpleEditorCanvas* m_canvas;
};
