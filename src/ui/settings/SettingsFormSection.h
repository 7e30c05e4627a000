#pragma once

#include "settings/SettingsSearch.h"

#include <QWidget>

#include <vector>

class QLabel;
class QVBoxLayout;

/// One section of the settings form: a header over a group of rows. The
/// section and each searchable row hide themselves by the search rule; a
/// plain row shows whenever the section does. `refresh()` reads the values
/// shown again (a section keeps none of its own).
class SettingsFormSection : public QWidget {
    Q_OBJECT
public:
    explicit SettingsFormSection(const SettingsSectionSpec& spec, QWidget* parent = nullptr);

    const SettingsSectionSpec& spec() const { return m_spec; }

    void applySearch(const QString& query);

    /// Whether the searchable row (in the spec's order) is shown now.
    bool isRowShown(int row) const;
    /// How many searchable and plain rows are shown now.
    int shownRowCount() const;

    virtual void refresh() { }

protected:
    /// Adds the searchable row with the spec's words for `row`; rows are added in spec order.
    QWidget* addRow(int row, QWidget* content);
    /// Adds a row without words of its own.
    QWidget* addPlainRow(QWidget* content);
    /// A row that is present only in some states (the camera source's help).
    void setRowPresent(int row, bool present);

private:
    struct Row {
        int index = -1; // -1: a plain row
        QWidget* frame = nullptr;
        bool present = true;
    };
    void updateVisibility();

    SettingsSectionSpec m_spec;
    QString m_query;
    QLabel* m_header;
    QWidget* m_group;
    QVBoxLayout* m_rows;
    std::vector<Row> m_rowList;
};
