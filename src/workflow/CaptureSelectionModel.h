#pragma once

#include "session/CaptureSessionStore.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <vector>

class SelectionController;

/// The capture screen's selection as its action bar and photo area show it:
/// the mode, the photos ticked, the counts and texts of the selection bar and
/// its delete confirmation, and the actions (Keep, Reassign, Delete). The
/// selection itself is the workflow's `SelectionController`; this facet reads
/// it against the listed photos (a selected photo that left the list is not
/// counted). GUI thread only.
class CaptureSelectionModel final : public QObject {
    Q_OBJECT
public:
    /// `photos`: the session's photos as the screen lists them.
    CaptureSelectionModel(SelectionController& selection, std::function<const std::vector<CapturedPhoto>&()> photos,
        QObject* parent = nullptr);

    bool isSelecting() const;
    /// Starts selection mode, or ends it and forgets the selection.
    void setSelecting(bool on);
    /// The selected photos; none while not selecting.
    const QSet<QUuid>& selectedIDs() const;
    /// The last reassign or delete left photos as they were (its message went out as the model's `message`).
    bool selectionFailed() const;
    void toggleSelection(const QUuid& id);
    /// Every listed photo selected (stale identifiers do not count).
    bool allSelected() const;
    void toggleSelectAll();
    int selectedCount() const;
    QString selectedCountText() const;
    QString deleteButtonText() const;
    QString deleteMessage() const;
    /// "Keep": the selected photos go to the upload destinations now.
    void keepSelected();
    /// "Reassign": asks for the code the selected photos move to.
    void requestReassign();
    /// The confirmed "Delete": the selected photos leave the session folder.
    void deleteSelected();

signals:
    /// Selection mode or the selected photos.
    void selectionChanged();

private:
    SelectionController& m_selection;
    std::function<const std::vector<CapturedPhoto>&()> m_photos;
};
