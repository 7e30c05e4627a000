#pragma once

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <set>
#include <utility>
#include <vector>

/// Which of a screen's overlays of one kind (its sheets, its alerts) are raised, and the one
/// shown: the first raised in a fixed order, so the others wait their turn. Raising one that is
/// up, or dismissing one that is down, changes nothing; the calls say whether they changed it.
template <typename Kind>
class RaisedQueue {
public:
    /// Whether a kind is up because of state held elsewhere (a screen that has a controller of
    /// its own); such a kind is never raised or dismissed here.
    using HeldElsewhere = std::function<bool(Kind)>;

    /// `order` ranks the kinds, the first shown first; `none` is what `current()` gives when no
    /// kind of `order` is up.
    RaisedQueue(std::initializer_list<Kind> order, Kind none, HeldElsewhere heldElsewhere = {})
        : m_order(order)
        , m_none(none)
        , m_heldElsewhere(std::move(heldElsewhere))
    {
    }

    bool isRaised(Kind kind) const
    {
        if (kind == m_none)
            return false;
        return m_raised.contains(kind) || (m_heldElsewhere && m_heldElsewhere(kind));
    }

    /// The one to show now.
    Kind current() const
    {
        const auto shown = std::find_if(m_order.begin(), m_order.end(), [this](Kind kind) { return isRaised(kind); });
        return shown == m_order.end() ? m_none : *shown;
    }

    /// Whether it was down before.
    bool raise(Kind kind) { return kind != m_none && m_raised.insert(kind).second; }
    /// Whether it was up before.
    bool dismiss(Kind kind) { return m_raised.erase(kind) > 0; }
    /// Whether it changed.
    bool set(Kind kind, bool raised) { return raised ? raise(kind) : dismiss(kind); }

private:
    std::vector<Kind> m_order;
    Kind m_none;
    HeldElsewhere m_heldElsewhere;
    std::set<Kind> m_raised;
};
