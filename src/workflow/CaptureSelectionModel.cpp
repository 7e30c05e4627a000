/*
 * Answers the selection bar's questions by matching the controller's selected identifiers against
 * the listed photos, which a callback supplies on demand. Counts and texts are worked out afresh
 * at each call, so they follow both the selection and the list. The actions go straight to the
 * controller, and its change signal is passed on as this object's own.
 */
#include "workflow/CaptureSelectionModel.h"

#include "workflow/CaptureTexts.h"
#include "workflow/SelectionController.h"

#include <algorithm>

CaptureSelectionModel::CaptureSelectionModel(
    SelectionController& selection, std::function<const std::vector<CapturedPhoto>&()> photos, QObject* parent)
    : QObject(parent)
    , m_selection(selection)
    , m_photos(std::move(photos))
{
    connect(&m_selection, &SelectionController::selectionChanged, this, &CaptureSelectionModel::selectionChanged);
}

bool CaptureSelectionModel::isSelecting() const
{
    return m_selection.isSelecting();
}

void CaptureSelectionModel::setSelecting(bool on)
{
    m_selection.setSelecting(on);
}

const QSet<QUuid>& CaptureSelectionModel::selectedIDs() const
{
    return m_selection.ids();
}

bool CaptureSelectionModel::selectionFailed() const
{
    return m_selection.failure().has_value();
}

void CaptureSelectionModel::toggleSelection(const QUuid& id)
{
    m_selection.setSelected(id, !m_selection.ids().contains(id));
}

bool CaptureSelectionModel::allSelected() const
{
    const QSet<QUuid>& selected = m_selection.ids();
    const std::vector<CapturedPhoto>& photos = m_photos();
    return std::all_of(
        photos.begin(), photos.end(), [&](const CapturedPhoto& photo) { return selected.contains(photo.id); });
}

void CaptureSelectionModel::toggleSelectAll()
{
    // For an empty list allSelected() is true, so this clears the selection, with it any
    // identifiers whose photos have left the list.
    if (allSelected()) {
        m_selection.clearSelection();
        return;
    }
    // With two of three listed photos ticked, allSelected() is false and selection is asked for
    // all three.
    for (const CapturedPhoto& photo : m_photos())
        m_selection.setSelected(photo.id, true);
}

int CaptureSelectionModel::selectedCount() const
{
    const QSet<QUuid>& selected = m_selection.ids();
    const std::vector<CapturedPhoto>& photos = m_photos();
    // Counts photos, not identifiers: three identifiers of which one is no longer listed give 2.
    return int(std::count_if(
        photos.begin(), photos.end(), [&](const CapturedPhoto& photo) { return selected.contains(photo.id); }));
}

QString CaptureSelectionModel::selectedCountText() const
{
    return CaptureTexts::countedPhotos(selectedCount()) + QStringLiteral(" selected");
}

QString CaptureSelectionModel::deleteButtonText() const
{
    const int count = selectedCount();
    // 1 gives "Delete 1 Photo"; 0 and 2 give "Delete 0 Photos" and "Delete 2 Photos".
    return QStringLiteral("Delete %1 Photo%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

QString CaptureSelectionModel::deleteMessage() const
{
    return QStringLiteral("This will permanently delete ") + CaptureTexts::countedPhotos(selectedCount())
        + QStringLiteral(". This cannot be undone.");
}

void CaptureSelectionModel::keepSelected()
{
    m_selection.moveSelectedToUpload();
}

void CaptureSelectionModel::requestReassign()
{
    m_selection.requestReassign();
}

void CaptureSelectionModel::deleteSelected()
{
    m_selection.deleteSelected();
}
