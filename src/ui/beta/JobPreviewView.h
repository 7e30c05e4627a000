#pragma once

#include "compositing/CompositeJob.h"
#include "compositing/JobStore.h"
#include "ui/beta/TemplatePickerSheet.h"

#include <QPointer>
#include <QWidget>

class EmptyStateView;
class JobPreview;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class SubjectEditorCanvas;

/// One saved job reopened: its subject on the template set's background and
/// overlay, placed again by drag, pinch and double click once the lock is
/// open; the set can be changed in the template picker, and the changes bar
/// reverts or saves the result as a new job or over the opened one. The job
/// loads the first time the page shows.
class JobPreviewView final : public QWidget {
    Q_OBJECT
public:
    enum class State { failure, loading, editing, empty };

    explicit JobPreviewView(CompositeJob job, JobStore store = {}, QString modelPath = {}, QWidget* parent = nullptr);

    State state() const;
    QString title() const;

    /// The template picker while it is open, else null.
    void showTemplatePicker();

signals:
    void titleChanged(const QString& title);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void paintIcons();

    JobPreview* m_preview;
    bool m_started = false;
    QString m_shownTitle;
    QToolButton* m_templateButton;
    QToolButton* m_lockButton;
    QStackedWidget* m_stack;
    EmptyStateView* m_failure;
    QWidget* m_loading;
    QLabel* m_loadingText;
    QWidget* m_editing;
    QWidget* m_empty;
    SubjectEditorCanvas* m_canvas = nullptr;
    QLabel* m_hint;
    QWidget* m_changesBar;
    QPushButton* m_revert = nullptr;
    QPushButton* m_saveAsNew = nullptr;
    QPushButton* m_overwrite = nullptr;
    QLabel* m_saveError;
    QPointer<TemplatePickerSheet> m_picker;
};
