#pragma once

#include "foundation/History.h"
#include "templates/VraxLayerGestures.h"
#include "templates/VraxLayerHandle.h"
#include "templates/VraxTemplate.h"

#include <QObject>
#include <QRectF>
#include <QUuid>
#include <QVariant>

#include <functional>
#include <map>
#include <optional>
#include <vector>

/// Frames compared exactly: QRectF's own == forgives small differences, and a
/// nudge of a fraction of a unit is an edit.
bool vraxSameFrame(const QRectF& a, const QRectF& b);

/// The committed frame edits of the layer editor: a new frame, in template
/// units, per layer identifier. A layer without an entry keeps its own frame.
struct VraxFrameEditMap {
    std::map<QUuid, QRectF> frames;

    friend bool operator==(const VraxFrameEditMap& a, const VraxFrameEditMap& b);
};

/// A selected-layer identifier that a host owns and shares with the editor.
struct VraxLayerSelectionBinding {
    std::function<std::optional<QUuid>()> read;
    std::function<void(const std::optional<QUuid>&)> write;
};

/// Everything the layer editor knows apart from its widgets: the template,
/// the selection (its own or the host's), the frame edits with undo and redo,
/// the overlay of a drag or resize in progress, and Save. Never changes the
/// template it is given. GUI thread only.
class VraxLayerEditorState final : public QObject {
    Q_OBJECT
public:
    /// Gets the edits keyed by layer index; answers true when they were stored.
    using SaveCallback = std::function<bool(const std::map<int, QRectF>&)>;
    using SelectionCallback = std::function<void(const std::optional<VraxLayerHandle>&)>;

    explicit VraxLayerEditorState(VraxTemplate vraxTemplate, QObject* parent = nullptr);

    const VraxTemplate& vraxTemplate() const { return m_template; }
    /// A reloaded or replaced template: edits and selection stay on their positions.
    void setTemplate(VraxTemplate vraxTemplate);
    /// A different identity starts afresh: history emptied, any gesture dropped;
    /// the selection stays. The first identity given is no change.
    void setTemplateIdentity(const QVariant& identity);
    const QVariant& templateIdentity() const { return m_identity; }

    void setSaveCallback(SaveCallback onSave) { m_onSave = std::move(onSave); }
    bool canSave() const { return static_cast<bool>(m_onSave); }
    void setSelectionCallback(SelectionCallback onSelectionChange)
    {
        m_onSelectionChange = std::move(onSelectionChange);
    }
    /// With a binding the host owns the selection; without, the state keeps its own.
    void setSelectionBinding(std::optional<VraxLayerSelectionBinding> binding);

    std::vector<VraxLayerHandle> handles() const { return vraxLayerHandles(m_template); }
    /// The handles by z-index; equal ones in file order. `topFirst` reverses it.
    std::vector<VraxLayerHandle> handlesByZ(bool topFirst) const;
    std::optional<VraxLayerHandle> handle(const std::optional<QUuid>& id) const;

    std::optional<QUuid> selection() const;
    /// Writes the selection and tells the host when it changed.
    void setSelection(const std::optional<QUuid>& id);
    /// Compares the selection with the one last seen and, when it changed
    /// (the host may change its own), calls the selection callback.
    void noticeSelection();
    std::optional<VraxLayerHandle> selectedHandle() const { return handle(selection()); }

    History<VraxFrameEditMap>& history() { return m_history; }
    const VraxFrameEditMap& committed() const { return m_history.current(); }

    /// The frame drawn for a layer: the gesture in progress, else the
    /// committed edit, else the layer's own frame.
    QRectF currentFrame(const VraxLayerHandle& handle) const;
    /// The current frame differs from the layer's own frame, exactly.
    bool isDirty(const VraxLayerHandle& handle) const;
    bool hasAnyEdits() const { return editCount() > 0; }
    int editCount() const;

    /// Moves the selected layer by (dx, dy) template units as one undo step.
    /// False without a selection; true otherwise, also when it names no layer.
    bool nudgeSelected(double dx, double dy);
    /// Drops the layer's edit as one undo step (none when it had no edit).
    void resetLayer(const VraxLayerHandle& handle);
    /// Records the empty map: one undo step brings every edit back.
    void resetAll();
    /// Hands the committed edits, keyed by layer index, to the save callback;
    /// on true the history is emptied, on false nothing changes.
    void triggerSave();
    /// Undo and redo for the keyboard: false when there was nothing to do.
    bool undo();
    bool redo();

    /// A drag (corner none) or a corner resize of `handle`: `translation` is the
    /// pointer's travel since the press in screen points, at canvas `scale`.
    void updateGesture(
        const VraxLayerHandle& handle, std::optional<ResizeCorner> corner, QPointF translation, double scale);
    /// Commits the gesture as one undo step on top of the committed edits as
    /// they are now, so a keyboard edit made meanwhile is kept.
    void endGesture();
    /// Forgets a gesture without recording it.
    void cancelGesture();
    bool gestureActive() const { return m_gesture.has_value(); }
    std::optional<QRectF> dragStartFrame() const;

signals:
    /// Anything shown changed: template, selection, edits or a gesture.
    void changed();

private:
    struct Gesture {
        QUuid id;
        QRectF startFrame;
        QRectF frame;
        bool wrote = false; ///< false while the canvas had no scale: nothing to commit
    };

    void record(VraxFrameEditMap map);

    VraxTemplate m_template;
    QVariant m_identity;
    bool m_identitySet = false;
    SaveCallback m_onSave;
    SelectionCallback m_onSelectionChange;
    std::optional<VraxLayerSelectionBinding> m_binding;
    std::optional<QUuid> m_internalSelection;
    std::optional<QUuid> m_lastSeenSelection;
    History<VraxFrameEditMap> m_history{VraxFrameEditMap{}};
    std::optional<Gesture> m_gesture;
};
