/*
 * Keeps the selected ids in an optional set whose presence is selection mode itself, so edits made
 * outside the mode have no effect and readers then get a shared empty set instead.
 */
#include "workflow/PhotoSelection.h"

const QSet<QUuid>& PhotoSelection::ids() const
{
    static const QSet<QUuid> none;
    return m_selected ? *m_selected : none;
}

void PhotoSelection::setSelecting(bool on)
{
    if (!on) {
        m_selected.reset();
        return;
    }
    failure.reset();
    if (!m_selected)
        m_selected.emplace();
}

void PhotoSelection::set(const QUuid& id, bool selected)
{
    if (!m_selected)
        return;
    if (selected)
        m_selected->insert(id);
    else
        m_selected->remove(id);
}

void PhotoSelection::clear()
{
    if (m_selected)
        m_selected->clear();
}

void PhotoSelection::forget(const QSet<QUuid>& gone)
{
    if (m_selected)
        m_selected->subtract(gone);
}
