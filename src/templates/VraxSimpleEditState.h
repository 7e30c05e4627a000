#pragma once

#include "foundation/History.h"
#include "templates/VraxTemplate.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

/// What the simple layer editor holds: the template, the active layer, the
/// frame edits keyed by layer index (with undo and redo) and the pointer
/// gesture under way. Everything is in template units; the editor's widgets
/// only show this and pass the pointer and keys to it. GUI thread only.
class VraxSimpleEditState final : public QObject {
    Q_OBJECT
public:
    /// Layer index (position in the template's layer list) to its new frame.
    using Edits = std::map<int, QRectF>;
    /// Stores the edits; answers true when they were stored.
    using SaveCallback = std::function<bool(const Edits& frames)>;

    enum class ResizeCorner { topLeft, topRight, bottomLeft, bottomRight };

    /// The corner resize under way.
    struct LiveResize {
        int idx = 0;
        QRectF frame;
        friend bool operator==(const LiveResize&, const LiveResize&) = default;
    };

    /// No resize makes a layer narrower or lower than this.
    static constexpr double kMinimumSize = 10;
    /// Pointer movement (screen points) before a press on the canvas becomes a move.
    static constexpr double kDragThreshold = 4;

    explicit VraxSimpleEditState(VraxTemplate tmpl, QObject* parent = nullptr);

    const VraxTemplate& templ() const { return m_template; }
    /// The host's reloaded template; edits, history and selection stay.
    void setTemplate(VraxTemplate tmpl);

    History<Edits>& history() { return m_history; }
    const History<Edits>& history() const { return m_history; }
    const Edits& edits() const { return m_history.current(); }

    // ---- Active layer ----
    /// The index as the host or a tap set it; it may name no layer.
    std::optional<int> activeIndex() const { return m_activeIndex; }
    /// A change drops the gesture under way on the former active layer.
    void setActiveIndex(std::optional<int> index);
    /// The active index when it names a layer.
    std::optional<int> movableIndex() const;
    const VraxLayer* movableLayer() const;

    static QRectF layerFrame(const VraxLayer& layer) { return layer.frame(); }
    /// The live resize frame of this layer, else its edit, else its own frame.
    QRectF effectiveFrame(int idx) const;
    /// How far the active layer's origin is from the template's, drag included.
    QSizeF activeDelta() const;
    /// "—" without an active layer, else its kind ("graphic", "image slot", ...).
    QString activeLayerSummary() const;
    bool isDirty() const;
    /// Layers with changes: the edits, plus the active layer while a gesture moves it unedited.
    int dirtyCount() const;
    /// The action bar shows while something is dirty, undoable or redoable.
    bool showsActionBar() const;

    // ---- Texts of the action bar ----
    /// "Δ <summary>: <dx>, <dy> px", whole numbers whatever the locale.
    QString deltaLabel() const;
    /// "(N layer(s) edited)" when edits other than the active layer's exist, else none.
    std::optional<QString> countNote() const;

    // ---- Edits ----
    /// Records `frame` for layer `idx`; a frame equal to the layer's own removes its entry.
    void commit(int idx, const QRectF& frame);
    /// Moves the active layer by (dx, dy) as one undo step; false without an active layer.
    bool nudgeActive(double dx, double dy);
    /// The action bar's undo and redo: they also drop the gesture under way.
    void undoFromBar();
    void redoFromBar();
    /// The keyboard's undo and redo: true when a step was taken (the key is then used).
    bool undoFromKeyboard();
    bool redoFromKeyboard();
    /// Records the empty map (undoable) and drops the gesture under way.
    void resetAll();
    /// The frames Save would send: every edit with the gesture under way merged; none when empty.
    std::optional<Edits> framesToSave() const;
    /// Hands framesToSave() to `onSave`; when it answers true the history starts
    /// afresh. Answers whether the frames were stored.
    bool triggerSave(const SaveCallback& onSave);
    /// The layer at `index` was removed from the template: its edits go and the
    /// edits of later layers move down one index, so none lands on another layer.
    void layerRemoved(int index);
    /// The host wrote a new frame for layer `index` into the template: its edit
    /// goes, from the history too, whose earlier maps hold the old frame for it.
    void frameWritten(int index);

    // ---- Pointer gestures ----
    QSizeF liveOffset() const { return m_liveOffset; }
    const std::optional<LiveResize>& liveResize() const { return m_liveResize; }
    bool gestureUnderWay() const;
    /// Drops the gesture under way without recording it.
    void clearLive();
    /// The canvas drag: total translation in screen points at `scale` points per unit.
    void dragChanged(const QSizeF& translation, double scale);
    /// Records the move of the active layer (if any) as one step.
    void dragEnded();
    /// The drag of a corner dot of layer `idx`.
    void resizeChanged(int idx, ResizeCorner corner, const QSizeF& translation, double scale);
    void resizeEnded();
    /// `start` with `corner` moved by (dx, dy) units: the opposite corner stays,
    /// neither side goes below kMinimumSize, the frame never flips.
    static QRectF resizedFrame(const QRectF& start, ResizeCorner corner, double dx, double dy);

    // ---- Canvas geometry (screen points) ----
    /// Points per template unit for a paper of `paper` in an area of `area`; 0 without room.
    static double canvasScale(const QSizeF& area, const QSizeF& paper);
    /// The paper's rectangle centred in `area`.
    static QRectF paperRect(const QSizeF& area, const QSizeF& paper);
    /// Layer indices from bottom to top: ascending z-index, file order among equals.
    std::vector<int> drawingOrder() const;
    /// Where layer `idx` is drawn relative to the paper's corner, drag offset included.
    QRectF screenRect(int idx, double scale) const;
    /// The topmost layer whose rectangle holds `paperPoint` (points from the paper's corner).
    std::optional<int> layerAt(const QPointF& paperPoint, double scale) const;

    /// The standardized rectangle times `s`.
    static QRectF scaled(const QRectF& rect, double s);

signals:
    /// Anything shown changed: edits, history, selection, the gesture or the template.
    void changed();
    /// The active index changed (the host's two-way binding listens to it).
    void activeIndexChanged(std::optional<int> index);

private:
    void recordCopy(Edits edits);
    /// The layer's edit, else its own frame.
    QRectF recordedFrame(int idx) const;
    bool isLayerIndex(int idx) const { return idx >= 0 && idx < int(m_template.layers.size()); }

    VraxTemplate m_template;
    History<Edits> m_history;
    std::optional<int> m_activeIndex;
    QSizeF m_liveOffset{0, 0}; // a default QSizeF is -1 by -1
    std::optional<LiveResize> m_liveResize;
    std::optional<QRectF> m_resizeStartFrame;
};
