#pragma once

#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

/// Which of the session's photos the operator has selected, and the
/// selection actions' own texts. Selected photos exist only in selection
/// mode: the set is there exactly while selecting, so no selection is ever
/// left over (and acted on) outside it. A plain value.
class PhotoSelection {
public:
    bool isSelecting() const { return m_selected.has_value(); }
    /// The selected photos; none while not selecting.
    const QSet<QUuid>& ids() const;

    /// Starts selection mode (a selection made already stays) or ends it (the selection goes).
    void setSelecting(bool on);
    /// Selects or deselects a photo; nothing outside selection mode.
    void set(const QUuid& id, bool selected);
    /// None selected, still selecting.
    void clear();
    /// Photos that left the session are no longer selected.
    void forget(const QSet<QUuid>& gone);

    /// The reassign field: white space of every kind is dropped as typed (by the caller).
    QString renameBasecode;
    /// Why the last reassign or delete left photos as they were; none when it did not.
    std::optional<QString> failure;

private:
    std::optional<QSet<QUuid>> m_selected;
};
