/*
 * Keeps frame edits apart from the template until they are saved. Finished changes go through
 * commit into a history of whole edit maps, while a drag or corner resize lives in separate live
 * fields and is recorded only when it ends. What is shown combines three layers: the live gesture
 * over the recorded edit over the template's own frame. Edits are keyed by layer index, so a
 * removed layer has to be reported through layerRemoved to keep the keys matching the template.
 * Screen distances are divided by the canvas scale on the way in and multiplied by it on the way
 * out.
 */
#include "templates/VraxSimpleEditState.h"

#include <algorithm>
#include <cmath>

namespace {

// Compares exactly, whereas QRectF's own == is approximate and could take a tiny move for no
// change.
bool sameFrame(const QRectF& a, const QRectF& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

bool isZero(const QSizeF& s)
{
    return s.width() == 0 && s.height() == 0;
}

QString kindSummary(VraxLayer::Kind kind)
{
    switch (kind) {
    case VraxLayer::Kind::graphic: return QStringLiteral("graphic");
    case VraxLayer::Kind::image: return QStringLiteral("image slot");
    case VraxLayer::Kind::textbox: return QStringLiteral("textbox");
    case VraxLayer::Kind::node: return QStringLiteral("node");
    case VraxLayer::Kind::stamp: return QStringLiteral("stamp");
    }
    return QStringLiteral("—");
}

} // namespace

VraxSimpleEditState::VraxSimpleEditState(VraxTemplate tmpl, QObject* parent)
    : QObject(parent)
    , m_template(std::move(tmpl))
    , m_history(Edits{})
{
    connect(&m_history, &HistoryNotifier::changed, this, &VraxSimpleEditState::changed);
}

// Edits and the active index are not checked against the new layer list, so either may name a
// layer that no longer exists. movableIndex and isLayerIndex guard the places that read a layer.
void VraxSimpleEditState::setTemplate(VraxTemplate tmpl)
{
    m_template = std::move(tmpl);
    emit changed();
}

void VraxSimpleEditState::setActiveIndex(std::optional<int> index)
{
    if (index == m_activeIndex)
        return;
    m_activeIndex = index;
    // The drag offset belongs to whichever layer is active, so left in place it would move the
    // newly chosen layer.
    clearLive();
    emit activeIndexChanged(index);
    emit changed();
}

std::optional<int> VraxSimpleEditState::movableIndex() const
{
    if (m_activeIndex && isLayerIndex(*m_activeIndex))
        return m_activeIndex;
    return std::nullopt;
}

const VraxLayer* VraxSimpleEditState::movableLayer() const
{
    const auto idx = movableIndex();
    return idx ? &m_template.layers[std::size_t(*idx)] : nullptr;
}

QRectF VraxSimpleEditState::effectiveFrame(int idx) const
{
    if (m_liveResize && m_liveResize->idx == idx)
        return m_liveResize->frame;
    return recordedFrame(idx);
}

QRectF VraxSimpleEditState::recordedFrame(int idx) const
{
    // The edit is looked up before the index is checked, so an edit is returned even when its
    // index names no layer. With neither an edit nor a layer the result is a null rectangle.
    if (const auto it = edits().find(idx); it != edits().end())
        return it->second;
    return isLayerIndex(idx) ? layerFrame(m_template.layers[std::size_t(idx)]) : QRectF();
}

QSizeF VraxSimpleEditState::activeDelta() const
{
    const auto idx = movableIndex();
    if (!idx)
        return QSizeF(0, 0);
    const QRectF effective = effectiveFrame(*idx);
    const QRectF own = layerFrame(m_template.layers[std::size_t(*idx)]);
    // With the template's x at 10, an edit at 25 and a live drag of 5, the horizontal delta is 25
    // - 10 + 5 = 20.
    return {effective.left() - own.left() + m_liveOffset.width(), effective.top() - own.top() + m_liveOffset.height()};
}

QString VraxSimpleEditState::activeLayerSummary() const
{
    const VraxLayer* layer = movableLayer();
    return layer ? kindSummary(layer->kind()) : QStringLiteral("—");
}

bool VraxSimpleEditState::isDirty() const
{
    return !edits().empty() || !isZero(m_liveOffset) || m_liveResize.has_value();
}

int VraxSimpleEditState::dirtyCount() const
{
    int count = int(edits().size());
    const auto idx = movableIndex();
    // An active layer that already has an edit is in the map's size, so a gesture on it must not
    // count twice.
    if (idx && !edits().contains(*idx)) {
        const bool moving = !isZero(m_liveOffset) || (m_liveResize && m_liveResize->idx == *idx);
        if (moving)
            ++count;
    }
    return count;
}

bool VraxSimpleEditState::showsActionBar() const
{
    return isDirty() || m_history.canUndo() || m_history.canRedo();
}

QString VraxSimpleEditState::deltaLabel() const
{
    // asprintf formats in the C locale: the same digits under every locale.
    const QSizeF delta = activeDelta();
    return QStringLiteral("Δ %1: ").arg(activeLayerSummary())
        + QString::asprintf("%.0f, %.0f px", delta.width(), delta.height());
}

std::optional<QString> VraxSimpleEditState::countNote() const
{
    const Edits& current = edits();
    const auto idx = movableIndex();
    // With only layer 0 edited, the note is hidden while layer 0 is active and reads "(1 layer
    // edited)" while layer 3 is active and at rest. Dragging layer 3 then makes it "(2 layers
    // edited)".
    const bool shown = current.size() > 1 || (current.size() == 1 && (!idx || current.begin()->first != *idx));
    if (!shown)
        return std::nullopt;
    const int count = dirtyCount();
    return QStringLiteral("(%1 layer%2 edited)").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

void VraxSimpleEditState::recordCopy(Edits edits)
{
    m_history.record(std::move(edits));
}

void VraxSimpleEditState::commit(int idx, const QRectF& frame)
{
    // The history stores complete maps, so a change is made on a copy and recorded as a new step.
    // Nudging a layer 5 to the right and 5 back removes its entry, which leaves the map without an
    // edit for it.
    Edits copy = edits();
    if (isLayerIndex(idx) && sameFrame(frame, layerFrame(m_template.layers[std::size_t(idx)])))
        copy.erase(idx);
    else
        copy[idx] = frame;
    recordCopy(std::move(copy));
}

bool VraxSimpleEditState::nudgeActive(double dx, double dy)
{
    const auto idx = movableIndex();
    if (!idx)
        return false;
    // A nudge during a corner resize of this layer moves the resize with it,
    // so the release does not put the layer back where the resize began.
    const bool resizing = m_liveResize && m_liveResize->idx == *idx;
    if (resizing) {
        // Later resizeChanged calls compute from the start frame, so it has to move too, or the
        // next pointer movement would discard the nudge.
        if (m_resizeStartFrame)
            m_resizeStartFrame->translate(dx, dy);
        m_liveResize->frame.translate(dx, dy);
    }
    // The drag offset is not part of the base: the drag's end adds it.
    commit(*idx, recordedFrame(*idx).translated(dx, dy));
    emit changed();
    return true;
}

void VraxSimpleEditState::undoFromBar()
{
    m_history.undo();
    clearLive();
}

void VraxSimpleEditState::redoFromBar()
{
    m_history.redo();
    clearLive();
}

bool VraxSimpleEditState::undoFromKeyboard()
{
    // A corner resize records its own frame on release and would undo the undo.
    if (!m_history.canUndo() || m_liveResize)
        return false;
    // A canvas drag may continue across this step: dragEnded reads the recorded frame only at its
    // end, so the offset lands on the restored frame.
    m_history.undo();
    return true;
}

bool VraxSimpleEditState::redoFromKeyboard()
{
    if (!m_history.canRedo() || m_liveResize)
        return false;
    m_history.redo();
    return true;
}

void VraxSimpleEditState::resetAll()
{
    recordCopy(Edits{});
    clearLive();
}

std::optional<VraxSimpleEditState::Edits> VraxSimpleEditState::framesToSave() const
{
    Edits frames = edits();
    if (const auto idx = movableIndex()) {
        // A live resize frame is absolute and replaces the layer's entry, whereas a drag offset is
        // relative and is added to the recorded frame. The history itself stays untouched, so a
        // save that is refused loses nothing.
        if (m_liveResize && m_liveResize->idx == *idx) {
            frames[*idx] = m_liveResize->frame;
        } else if (!isZero(m_liveOffset)) {
            frames[*idx] = recordedFrame(*idx).translated(m_liveOffset.width(), m_liveOffset.height());
        }
    }
    if (frames.empty())
        return std::nullopt;
    return frames;
}

bool VraxSimpleEditState::triggerSave(const SaveCallback& onSave)
{
    if (!onSave)
        return false;
    const auto frames = framesToSave();
    if (!frames)
        return false;
    if (!onSave(*frames))
        return false;
    // Reached only once the callback has answered true. From here recordedFrame falls back to the
    // template's own frames, so the stored frames show only when the template holds them.
    m_history.reset(Edits{});
    clearLive();
    return true;
}

void VraxSimpleEditState::layerRemoved(int index)
{
    // Removing layer 2 turns edits for 1, 2 and 4 into edits for 1 and 3. The template is not
    // changed here.
    Edits moved;
    for (const auto& [idx, frame] : edits()) {
        if (idx < index)
            moved[idx] = frame;
        else if (idx > index)
            moved[idx - 1] = frame;
    }
    // Earlier maps in the history are keyed by the old indices; they cannot be restored.
    m_history.reset(std::move(moved));
    // A live resize also carries an old index. Clearing it here covers an active index below the
    // removed one, where setActiveIndex is not called.
    clearLive();
    if (m_activeIndex && *m_activeIndex == index)
        setActiveIndex(std::nullopt);
    else if (m_activeIndex && *m_activeIndex > index)
        setActiveIndex(*m_activeIndex - 1);
    emit changed();
}

void VraxSimpleEditState::frameWritten(int index)
{
    Edits kept = edits();
    kept.erase(index);
    m_history.reset(std::move(kept));
    if (m_activeIndex == index)
        clearLive();
    emit changed();
}

bool VraxSimpleEditState::gestureUnderWay() const
{
    return !isZero(m_liveOffset) || m_liveResize || m_resizeStartFrame;
}

void VraxSimpleEditState::clearLive()
{
    // Read before the fields are cleared, since afterwards it would be false and the signal would
    // never be sent.
    const bool had = gestureUnderWay();
    m_liveOffset = QSizeF(0, 0);
    m_liveResize.reset();
    m_resizeStartFrame.reset();
    if (had)
        emit changed();
}

void VraxSimpleEditState::dragChanged(const QSizeF& translation, double scale)
{
    // Written as a negation so that NaN is rejected along with 0, the value canvasScale gives when
    // there is no room.
    if (!(scale > 0))
        return;
    // The translation is the total since the press, so it replaces the offset instead of adding to
    // it. 30 points at scale 2 are 15 units.
    m_liveOffset = QSizeF(translation.width() / scale, translation.height() / scale);
    emit changed();
}

void VraxSimpleEditState::dragEnded()
{
    if (const auto idx = movableIndex()) {
        const QRectF base = recordedFrame(*idx);
        const QSizeF offset = m_liveOffset;
        // Cleared before the commit, so that a listener reached through the history's signal does
        // not see the offset added to a frame that already includes it.
        m_liveOffset = QSizeF(0, 0);
        commit(*idx, base.translated(offset.width(), offset.height()));
    }
    m_liveOffset = QSizeF(0, 0);
    emit changed();
}

void VraxSimpleEditState::resizeChanged(int idx, ResizeCorner corner, const QSizeF& translation, double scale)
{
    if (!(scale > 0) || !isLayerIndex(idx))
        return;
    // Taken once per gesture. Every translation is a total from the press, so applying it to an
    // already resized frame would count the movement repeatedly.
    if (!m_resizeStartFrame)
        m_resizeStartFrame = recordedFrame(idx);
    const QRectF frame
        = resizedFrame(*m_resizeStartFrame, corner, translation.width() / scale, translation.height() / scale);
    m_liveResize = LiveResize{idx, frame};
    emit changed();
}

void VraxSimpleEditState::resizeEnded()
{
    // The live frame is copied and cleared first, so effectiveFrame reads the recorded frame once
    // the commit is made. The index is checked again because setTemplate may have replaced the
    // layers during the gesture.
    const auto live = m_liveResize;
    m_liveResize.reset();
    m_resizeStartFrame.reset();
    if (live && isLayerIndex(live->idx))
        commit(live->idx, live->frame);
    emit changed();
}

QRectF VraxSimpleEditState::resizedFrame(const QRectF& s, ResizeCorner corner, double dx, double dy)
{
    const double m = kMinimumSize;
    const bool left = corner == ResizeCorner::topLeft || corner == ResizeCorner::bottomLeft;
    const bool top = corner == ResizeCorner::topLeft || corner == ResizeCorner::topRight;
    const double width = std::max(m, left ? s.width() - dx : s.width() + dx);
    const double height = std::max(m, top ? s.height() - dy : s.height() + dy);
    // The position follows from the limited size, which keeps the opposite edge fixed. Moving the
    // top left corner of a 50 by 40 frame at (100, 100) by (45, 10) gives width max(10, 5) = 10,
    // height 30 and origin (140, 110); the right edge stays at 150 and the bottom at 140.
    const double x = left ? s.right() - width : s.left();
    const double y = top ? s.bottom() - height : s.top();
    return {x, y, width, height};
}

double VraxSimpleEditState::canvasScale(const QSizeF& area, const QSizeF& paper)
{
    if (!(paper.width() > 0) || !(paper.height() > 0) || !(area.width() > 0) || !(area.height() > 0))
        return 0;
    // The smaller ratio makes the whole paper fit. An 800 by 600 area and a 400 by 400 paper give
    // min(2, 1.5) = 1.5, and paperRect then centres a 600 by 600 square at (100, 0).
    const double s = std::min(area.width() / paper.width(), area.height() / paper.height());
    return std::isfinite(s) ? s : 0;
}

QRectF VraxSimpleEditState::paperRect(const QSizeF& area, const QSizeF& paper)
{
    const double s = canvasScale(area, paper);
    const double w = paper.width() * s;
    const double h = paper.height() * s;
    return {(area.width() - w) / 2, (area.height() - h) / 2, w, h};
}

std::vector<int> VraxSimpleEditState::drawingOrder() const
{
    std::vector<int> order(m_template.layers.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    // Stability keeps file order among equal z-indices: values 5, 0, 5 give the order 1, 0, 2.
    std::ranges::stable_sort(order, [this](int a, int b) {
        return m_template.layers[std::size_t(a)].zindex() < m_template.layers[std::size_t(b)].zindex();
    });
    return order;
}

QRectF VraxSimpleEditState::screenRect(int idx, double scale) const
{
    QRectF rect = scaled(effectiveFrame(idx), scale);
    // During a resize effectiveFrame already returns the live frame of the resized layer, so the
    // drag offset is left out.
    if (movableIndex() == idx && !m_liveResize)
        rect.translate(m_liveOffset.width() * scale, m_liveOffset.height() * scale);
    return rect;
}

std::optional<int> VraxSimpleEditState::layerAt(const QPointF& paperPoint, double scale) const
{
    const std::vector<int> order = drawingOrder();
    // Walks from the top layer down, so the first hit is the one drawn last. Testing against
    // screenRect makes hits follow unsaved edits and the live gesture.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (screenRect(*it, scale).contains(paperPoint))
            return *it;
    }
    return std::nullopt;
}

QRectF VraxSimpleEditState::scaled(const QRectF& rect, double s)
{
    // A frame with a negative size is turned round first: x 10 with width -4 becomes x 6 with
    // width 4, which at scale 2 is x 12 with width 8.
    const QRectF r = rect.normalized();
    return {r.x() * s, r.y() * s, r.width() * s, r.height() * s};
}
