/*
 * Holds unsaved layer frames apart from the template: a committed map with undo history and, above
 * it, the overlay of one gesture. Drawing and dirty checks go through currentFrame, which prefers
 * the overlay, then the map, then the layer's own frame. Pointer input calls updateGesture
 * repeatedly, then endGesture or cancelGesture; other edits are recorded directly, except that a
 * nudge of the layer being dragged joins its gesture. Identifiers come from positions, so edits
 * outlive setTemplate until setTemplateIdentity reports a different identity.
 */
#include "templates/VraxLayerEditorState.h"

#include <algorithm>

bool vraxSameFrame(const QRectF& a, const QRectF& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

bool operator==(const VraxFrameEditMap& a, const VraxFrameEditMap& b)
{
    return std::ranges::equal(a.frames, b.frames,
        [](const auto& x, const auto& y) { return x.first == y.first && vraxSameFrame(x.second, y.second); });
}

VraxLayerEditorState::VraxLayerEditorState(VraxTemplate vraxTemplate, QObject* parent)
    : QObject(parent)
    , m_template(std::move(vraxTemplate))
{
    // Recording, undo and redo emit nothing themselves here; listeners hear of them through this
    // forwarded signal.
    connect(&m_history, &HistoryNotifier::changed, this, &VraxLayerEditorState::changed);
}

void VraxLayerEditorState::setTemplate(VraxTemplate vraxTemplate)
{
    m_template = std::move(vraxTemplate);
    emit changed();
}

void VraxLayerEditorState::setTemplateIdentity(const QVariant& identity)
{
    const bool first = !m_identitySet;
    m_identitySet = true;
    if (!first && identity == m_identity)
        return;
    m_identity = identity;
    if (first)
        return;
    m_gesture.reset();
    m_history.reset(VraxFrameEditMap{});
}

void VraxLayerEditorState::setSelectionBinding(std::optional<VraxLayerSelectionBinding> binding)
{
    m_binding = std::move(binding);
    // The value the binding starts with is no change.
    m_lastSeenSelection = selection();
    emit changed();
}

std::vector<VraxLayerHandle> VraxLayerEditorState::handlesByZ(bool topFirst) const
{
    auto sorted = handles();
    std::ranges::stable_sort(
        sorted, [](const VraxLayerHandle& a, const VraxLayerHandle& b) { return a.layer.zindex() < b.layer.zindex(); });
    // Sorting again instead of reversing matters for ties: z values 5, 5, 9 give layers 2, 0, 1,
    // where a reversal would give 2, 1, 0.
    if (topFirst) {
        // Largest z first, equal ones still in file order.
        std::ranges::stable_sort(sorted,
            [](const VraxLayerHandle& a, const VraxLayerHandle& b) { return a.layer.zindex() > b.layer.zindex(); });
    }
    return sorted;
}

std::optional<VraxLayerHandle> VraxLayerEditorState::handle(const std::optional<QUuid>& id) const
{
    if (!id)
        return std::nullopt;
    for (auto& h : handles()) {
        if (h.id == *id)
            return h;
    }
    return std::nullopt;
}

std::optional<QUuid> VraxLayerEditorState::selection() const
{
    if (m_binding && m_binding->read)
        return m_binding->read();
    return m_internalSelection;
}

void VraxLayerEditorState::setSelection(const std::optional<QUuid>& id)
{
    // While a binding is set the internal selection is left untouched, so removing the binding
    // brings back its earlier value.
    if (m_binding) {
        if (m_binding->write)
            m_binding->write(id);
    } else {
        m_internalSelection = id;
    }
    noticeSelection();
}

void VraxLayerEditorState::noticeSelection()
{
    const auto now = selection();
    if (now == m_lastSeenSelection)
        return;
    // Stored before the callback runs, so a callback that calls setSelection is compared with the
    // new value and does not repeat this announcement.
    m_lastSeenSelection = now;
    if (m_onSelectionChange)
        m_onSelectionChange(handle(now));
    emit changed();
}

QRectF VraxLayerEditorState::currentFrame(const VraxLayerHandle& handle) const
{
    if (m_gesture && m_gesture->id == handle.id)
        return m_gesture->frame;
    const auto& frames = committed().frames;
    if (const auto it = frames.find(handle.id); it != frames.end())
        return it->second;
    return handle.layer.frame();
}

bool VraxLayerEditorState::isDirty(const VraxLayerHandle& handle) const
{
    // A map entry alone is not enough: a layer nudged from x 100 to 105 and back keeps its entry
    // but counts as unedited.
    return !vraxSameFrame(currentFrame(handle), handle.layer.frame());
}

int VraxLayerEditorState::editCount() const
{
    const auto all = handles();
    return static_cast<int>(std::ranges::count_if(all, [this](const VraxLayerHandle& h) { return isDirty(h); }));
}

void VraxLayerEditorState::record(VraxFrameEditMap map)
{
    m_history.record(std::move(map));
}

bool VraxLayerEditorState::nudgeSelected(double dx, double dy)
{
    const auto id = selection();
    if (!id)
        return false;
    const auto h = handle(id);
    if (!h)
        return true;
    if (m_gesture && m_gesture->id == h->id) {
        // The layer under the pointer takes the step into its gesture, so the
        // move lands in the step the gesture records and is not overwritten.
        m_gesture->startFrame = VraxLayerGestures::dragged(m_gesture->startFrame, dx, dy);
        // Both frames shift because updateGesture computes from startFrame: with start x 100 and
        // frame x 130, a nudge of 5 gives 105 and 135, and a drag of 40 units then gives 145.
        m_gesture->frame = VraxLayerGestures::dragged(m_gesture->frame, dx, dy);
        emit changed();
        return true;
    }
    auto map = committed();
    map.frames[h->id] = VraxLayerGestures::dragged(currentFrame(*h), dx, dy);
    record(std::move(map));
    return true;
}

void VraxLayerEditorState::resetLayer(const VraxLayerHandle& handle)
{
    auto map = committed();
    map.frames.erase(handle.id);
    record(std::move(map));
}

void VraxLayerEditorState::resetAll()
{
    record(VraxFrameEditMap{});
}

void VraxLayerEditorState::triggerSave()
{
    if (!m_onSave)
        return;
    // Entries whose position the template no longer has are left out, as is a gesture still in
    // progress. The map is complete before the callback runs, so a reload inside it cannot alter
    // the edits.
    std::map<int, QRectF> edits;
    const auto& frames = committed().frames;
    for (const auto& h : handles()) {
        if (const auto it = frames.find(h.id); it != frames.end())
            edits.emplace(h.index, it->second);
    }
    if (m_onSave(edits))
        m_history.reset(VraxFrameEditMap{});
}

bool VraxLayerEditorState::undo()
{
    if (!m_history.canUndo())
        return false;
    m_history.undo();
    return true;
}

bool VraxLayerEditorState::redo()
{
    if (!m_history.canRedo())
        return false;
    m_history.redo();
    return true;
}

void VraxLayerEditorState::updateGesture(
    const VraxLayerHandle& handle, std::optional<ResizeCorner> corner, QPointF translation, double scale)
{
    if (!m_gesture || m_gesture->id != handle.id) {
        const QRectF start = currentFrame(handle);
        m_gesture = Gesture{handle.id, start, start, false};
    }
    if (!(scale > 0))
        return;
    m_gesture->wrote = true;
    // Travel counts from the press, so each call starts from startFrame and nothing accumulates:
    // 30 screen points at scale 0.5 are 60 units.
    const double dx = translation.x() / scale;
    const double dy = translation.y() / scale;
    m_gesture->frame = corner ? VraxLayerGestures::resized(m_gesture->startFrame, *corner, dx, dy)
                              : VraxLayerGestures::dragged(m_gesture->startFrame, dx, dy);
    emit changed();
}

void VraxLayerEditorState::endGesture()
{
    if (!m_gesture)
        return;
    auto map = committed();
    if (m_gesture->wrote)
        map.frames[m_gesture->id] = m_gesture->frame;
    // The overlay is dropped before recording, so listeners told of the new step read the
    // committed frame and not the gesture's.
    m_gesture.reset();
    const bool same = map == committed();
    record(std::move(map));
    // An equal map leaves the committed edits as they were, but the overlay has gone, so listeners
    // still need a signal.
    if (same)
        emit changed();
}

void VraxLayerEditorState::cancelGesture()
{
    if (!m_gesture)
        return;
    m_gesture.reset();
    emit changed();
}

std::optional<QRectF> VraxLayerEditorState::dragStartFrame() const
{
    if (!m_gesture)
        return std::nullopt;
    return m_gesture->startFrame;
}
