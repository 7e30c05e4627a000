/*
 * Applies the operator's actions to one selection and passes the chosen photos on through the
 * `Needs` callbacks. Those are called without checking that they are set, so the owner must supply
 * them. The selection is changed first and announced afterwards, so listeners read its new state.
 */
#include "workflow/SelectionController.h"

#include "foundation/Blanks.h"
#include "foundation/Log.h"
#include "session/CustomerEntries.h"
#include "workflow/CaptureTexts.h"

SelectionController::SelectionController(Needs needs, QObject* parent)
    : QObject(parent)
    , m_needs(std::move(needs))
{
}

void SelectionController::setSelecting(bool on)
{
    m_selection.setSelecting(on);
    emit selectionChanged();
}

void SelectionController::setSelected(const QUuid& id, bool selected)
{
    // A photo still arriving can be deselected but not selected; a refused selection emits
    // nothing.
    if (selected && m_needs.arriving(id))
        return;
    m_selection.set(id, selected);
    emit selectionChanged();
}

void SelectionController::clearSelection()
{
    m_selection.clear();
    emit selectionChanged();
}

void SelectionController::requestReassign()
{
    m_selection.renameBasecode.clear();
    m_needs.reassignAlert(true);
}

void SelectionController::setRenameBasecode(const QString& text)
{
    m_selection.renameBasecode = filteredEntry(text, false);
    m_needs.renameCodeEdited();
}

bool SelectionController::canReassign() const
{
    return !trimBlanks(m_selection.renameBasecode).isEmpty();
}

void SelectionController::renameSelected()
{
    // The alert comes down even when the code is blank; selection mode and the selected photos
    // then stay.
    m_needs.reassignAlert(false);
    if (!canReassign())
        return;
    // A copy, because ending the mode destroys the set that ids() refers to.
    const QSet<QUuid> photos = m_selection.ids();
    const QString code = trimBlanks(m_selection.renameBasecode);
    m_selection.setSelecting(false);
    emit selectionChanged();
    m_needs.reassign(photos, code);
}

void SelectionController::deleteSelected()
{
    // The mode has ended by the time the list without the deleted photos is announced.
    const QSet<QUuid> photos = m_selection.ids();
    m_selection.setSelecting(false);
    const int failed = m_needs.remove(photos);
    emit selectionChanged();
    if (failed > 0)
        reportFailure(
            CaptureTexts::countedPhotos(failed) + QStringLiteral(" could not be deleted and stay in the session."));
}

void SelectionController::moveSelectedToUpload()
{
    // Selection mode ends at the click; the photos leave the list once the destinations have them.
    if (!m_needs.keep(m_selection.ids()))
        return;
    // Reached only when `keep` took the photos; after a refusal the mode and the selection stay.
    m_selection.setSelecting(false);
    emit selectionChanged();
}

void SelectionController::forget(const QSet<QUuid>& gone)
{
    m_selection.forget(gone);
    emit selectionChanged();
}

void SelectionController::reportFailure(const QString& message)
{
    Log::shared().error("capture", message);
    // Set before the signal so that listeners can read it through failure(); it lasts until
    // selection mode is next turned on.
    m_selection.failure = message;
    emit selectionActionFailed(message);
}
