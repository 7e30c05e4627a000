#pragma once

#include "service/TemplateSet.h"
#include "ui/beta/EmptyStateView.h"

#include <QStackedWidget>

class QListWidget;
class TemplateSetList;
class TemplateSetRow;

/// The stored template sets as rows (preview, title, priority, a mark on
/// the set whose cache sub-folder is selected), or an empty state when
/// there are none. Shared by the template loader page and the picker.
class TemplateSetListView final : public QStackedWidget {
    Q_OBJECT
public:
    /// `clickable` rows report clicks through `setClicked`; others do nothing.
    TemplateSetListView(const EmptyStateView::Texts& empty, bool clickable, QWidget* parent = nullptr);

    /// Reads the stored list and its previews again.
    void reload();
    void setSelectedSubfolder(const QString& subfolder);

    QListWidget* list() const { return m_list; }
    TemplateSetRow* row(int index) const;

signals:
    void setClicked(const TemplateSet& set);

private:
    void rebuild();
    void showPreviews();
    void showMarks();

    TemplateSetList* m_sets;
    EmptyStateView* m_empty;
    QListWidget* m_list;
    bool m_clickable;
    QString m_selectedSubfolder;
};
