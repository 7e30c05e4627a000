#pragma once

#include "workflow/PhotoSelection.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

/// The capture screen's selection and what the operator does with it: the
/// mode, the photos selected, the "Reassign" field, and Keep, Reassign and
/// Delete of the selected photos. It holds the selection alone (selected
/// photos exist only in selection mode, `PhotoSelection`) and announces each
/// change once made (`selectionChanged`); the photos themselves and their file
/// work are the caller's, reached through `Needs`. GUI thread only.
class SelectionController final : public QObject {
    Q_OBJECT
public:
    struct Needs {
        /// The photo is on its way into the session folder: not offered to Keep, Reassign or Delete yet.
        std::function<bool(const QUuid& photo)> arriving;
        /// Raises or lowers "Reassign Selected Photos".
        std::function<void(bool raised)> reassignAlert;
        /// The reassign field changed.
        std::function<void()> renameCodeEdited;
        /// The photos take `code` (on the file worker).
        std::function<void(const QSet<QUuid>& photos, const QString& code)> reassign;
        /// The photos leave the session folder; how many of them stay.
        std::function<int(const QSet<QUuid>& photos)> remove;
        /// The photos go to the upload destinations; false when none of them can go now.
        std::function<bool(const QSet<QUuid>& photos)> keep;
    };

    explicit SelectionController(Needs needs, QObject* parent = nullptr);

    bool isSelecting() const { return m_selection.isSelecting(); }
    /// The selected photos; none while not selecting.
    const QSet<QUuid>& ids() const { return m_selection.ids(); }
    /// The reassign field as typed (white space of every kind dropped).
    const QString& renameBasecode() const { return m_selection.renameBasecode; }
    /// Why the last reassign or delete left photos as they were; none when it did not.
    const std::optional<QString>& failure() const { return m_selection.failure; }

    /// Starts selection mode (a selection made already stays) or ends it (the selection goes).
    void setSelecting(bool on);
    void setSelected(const QUuid& id, bool selected);
    /// None selected, still selecting.
    void clearSelection();
    /// The reassign button: opens "Reassign Selected Photos" with an empty field.
    void requestReassign();
    /// White space of every kind is dropped as typed.
    void setRenameBasecode(const QString& text);
    bool canReassign() const;
    /// "Reassign": the selected photos take the typed code; selection mode ends.
    void renameSelected();
    /// Deletes the selected photos from the session folder; a photo whose file
    /// stays is kept in the list and reported.
    void deleteSelected();
    /// Hands the selected photos to the upload destinations like a session end.
    void moveSelectedToUpload();

    /// Photos that left the session are no longer selected.
    void forget(const QSet<QUuid>& gone);
    /// A reassign or delete could not change some photos: logged, held in `failure()` and announced.
    void reportFailure(const QString& message);

signals:
    /// Selection mode or the selected photos.
    void selectionChanged();
    /// A reassign or delete could not change some photos.
    void selectionActionFailed(const QString& message);

private:
    Needs m_needs;
    PhotoSelection m_selection;
};
