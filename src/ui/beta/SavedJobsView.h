#pragma once

#include "compositing/CompositeJob.h"
#include "compositing/JobStore.h"

#include <QWidget>

#include <functional>

class EmptyStateView;
class QLabel;
class QListWidget;
class QStackedWidget;
class SavedJobsList;

/// "Saved Jobs": the job store's jobs, newest change first, each with its
/// photo, template title, placement and time of the last save; read again
/// each time the page shows. A click opens a job (`jobChosen`); Delete or
/// the context menu deletes the selected jobs after asking.
class SavedJobsView final : public QWidget {
    Q_OBJECT
public:
    explicit SavedJobsView(JobStore store = {}, QWidget* parent = nullptr);

    /// Asks before jobs are deleted; tests answer themselves.
    using Confirm = std::function<bool(const QString& title, const QString& text)>;
    void setConfirmDelete(Confirm confirm) { m_confirm = std::move(confirm); }

    /// Asks, then deletes the jobs at `rows`; false when the operator declined.
    bool deleteRows(const QList<int>& rows);

    SavedJobsList* jobs() const { return m_jobs; }
    bool showsEmptyState() const;

signals:
    void jobChosen(const CompositeJob& job);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    QList<int> selectedRows() const;

    SavedJobsList* m_jobs;
    Confirm m_confirm;
    QStackedWidget* m_stack;
    EmptyStateView* m_empty;
    QListWidget* m_list;
    QLabel* m_status;
};
