#pragma once

#include "service/TemplateSet.h"

#include <QDialog>
#include <QList>

#include <optional>

class QListWidget;
class QPushButton;

/// "Choose Template": the account's template sets, each with its landscape
/// background from the image cache and its title; the chosen one is ringed.
/// A click reports the choice at once; "Continue" (only with a choice) and
/// then the sheet closes; "Cancel" only closes it.
class CaptureTemplatePickerSheet final : public QDialog {
    Q_OBJECT
public:
    CaptureTemplatePickerSheet(QList<TemplateSet> sets, std::optional<TemplateSet> selected, QWidget* parent = nullptr);

    /// The presenter's choice, as it stands now.
    void setSelected(const std::optional<TemplateSet>& selected);

    QListWidget* grid() const { return m_grid; }
    QPushButton* continueButton() const { return m_continue; }
    QPushButton* cancelButton() const { return m_cancel; }

signals:
    void templateSetChosen(const TemplateSet& set);
    void continued();

private:
    QList<TemplateSet> m_sets;
    QListWidget* m_grid;
    QPushButton* m_continue;
    QPushButton* m_cancel;
};
