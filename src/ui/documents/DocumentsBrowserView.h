#pragma once

#include "documents/DocumentsEntry.h"
#include "documents/DocumentsGuard.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QFutureWatcherBase;
class QLabel;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class DocumentsDetailSheet;

/// The documents folder as an expandable tree under a header that counts its
/// files. Loads on every show and after every deletion, off the GUI thread;
/// deletes after a confirmation (never what the guard protects), also off
/// it, and says when a deletion failed; opens log
/// files in the log viewer and every other file in the detail sheet, which
/// pages over all files of the tree.
class DocumentsBrowserView final : public QWidget {
    Q_OBJECT
public:
    /// `root` empty: Quorvex's own documents folder (never the whole home).
    explicit DocumentsBrowserView(QString root = {}, QWidget* parent = nullptr);

    /// Asks the operator; the default shows a message box. Tests answer themselves.
    using Confirm = std::function<bool(const QString& title, const QString& text, const QString& button)>;
    void setConfirm(Confirm confirm) { m_confirm = std::move(confirm); }
    /// Shows a failure; the default shows a warning box.
    using Report = std::function<void(const QString& text)>;
    void setReport(Report report) { m_report = std::move(report); }

    /// What may not be deleted from here (the running session's photos, the
    /// queue folders), asked afresh at each deletion; none guards nothing.
    using Guard = std::function<DocumentsGuard()>;
    void setGuard(Guard guard) { m_guard = std::move(guard); }
    /// Says why an entry is not deleted; the default shows an information box. Tests answer themselves.
    void setRefuse(Report refuse) { m_refuse = std::move(refuse); }

    /// Reads the tree again (asynchronously; `loaded` follows).
    void reload();
    bool showsEmptyState() const;

    /// What a click on a file row does: the log viewer for "log", else the detail sheet.
    void openFile(const QUuid& id);
    /// What the delete actions do: confirm, then delete on a worker; the
    /// failure report and the reload follow when it is done.
    void requestDelete(const QUuid& id);

    /// "5 files", "1 file".
    static QString headerText(int files);
    /// "3 items", "1 item".
    static QString itemsText(int items);

signals:
    void loaded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void apply(std::vector<DocumentsEntry> entries);
    void addRows(QTreeWidgetItem* parent, const std::vector<DocumentsEntry>& entries);
    const DocumentsEntry* find(const QUuid& id) const;
    void showContextMenu(const QPoint& position);
    void loadThumbnails();

    QString m_root;
    std::vector<DocumentsEntry> m_entries;
    std::vector<DocumentsEntry> m_flatFiles;
    // Each entry's row and the entry itself by id, filled as the rows are made and emptied with
    // the tree: an arriving thumbnail or a click finds its row without a walk through the tree.
    QHash<QUuid, QTreeWidgetItem*> m_rows;
    QHash<QUuid, const DocumentsEntry*> m_byId;
    // The thumbnails' job of the last load, cancelled by the next one.
    QPointer<QFutureWatcherBase> m_thumbnails;
    int m_deleting = 0;
    quint64 m_generation = 0;
    Confirm m_confirm;
    Report m_report;
    Guard m_guard;
    Report m_refuse;
    QStackedWidget* m_stack;
    QWidget* m_empty;
    QLabel* m_header;
    QTreeWidget* m_tree;
    // The sheets delete themselves when closed: a guarded pointer, never a dangling one.
    QPointer<DocumentsDetailSheet> m_detail;
    QPointer<QWidget> m_logSheet;
};
