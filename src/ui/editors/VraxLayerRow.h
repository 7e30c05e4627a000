#pragma once

#include "templates/VraxLayer.h"

#include <QLabel>
#include <QWidget>

class QToolButton;
class TextboxEditFields;
class VraxLayerPickerSidebar;

/// A label that shows at most `maxLines` lines of its text, each cut with an
/// ellipsis to the width it is given.
class VraxElidedLabel final : public QLabel {
    Q_OBJECT
public:
    VraxElidedLabel(QString text, int maxLines, QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    QString m_text;
    int m_maxLines;
};

/// One entry of the layer list: a summary line that selects the layer when
/// tapped, and, while the layer is selected, its detail: z-index, origin and
/// size, a longer description, the editor of a text box or stamp, and the
/// order, delete and replace buttons. Built anew by the sidebar each time;
/// only the editor (with what the operator typed) passes from one build to
/// the next while the layer stays selected.
class VraxLayerRow final : public QWidget {
    Q_OBJECT
public:
    /// `editor`: the editor of this layer's previous row to keep (a selected
    /// row only), or null; one of another kind is discarded.
    VraxLayerRow(VraxLayerPickerSidebar& sidebar, int index, const VraxLayer& layer, bool selected, QWidget* editor,
        QWidget* parent = nullptr);

    int index() const { return m_index; }
    bool isSelected() const { return m_selected; }

    TextboxEditFields* textboxEditor() const;

    /// Hands the editor over to the next build (this row then has none).
    QWidget* takeEditor();

    /// What a tap on the summary line and the disclosure control do.
    void tapSummary();
    void setExpanded(bool expanded);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildSummary(const VraxLayer& layer);
    void buildDetail(const VraxLayer& layer, QWidget* editor);
    QWidget* makeEditor(const VraxLayer& layer, QWidget* kept);
    void buildControls(const VraxLayer& layer);

    VraxLayerPickerSidebar& m_sidebar;
    int m_index;
    bool m_selected;

    QWidget* m_summary = nullptr;
    QToolButton* m_disclosure = nullptr;
    QLabel* m_type = nullptr;
    VraxElidedLabel* m_shortSummary = nullptr;
    QLabel* m_badge = nullptr;
    QWidget* m_detail = nullptr;
    QLabel* m_zindexValue = nullptr;
    QLabel* m_originValue = nullptr;
    QLabel* m_sizeValue = nullptr;
    VraxElidedLabel* m_detailSummary = nullptr;
    QWidget* m_editor = nullptr;
    QWidget* m_orderRow = nullptr;
    QToolButton* m_forward = nullptr;
    QToolButton* m_backward = nullptr;
    QToolButton* m_delete = nullptr;
    QToolButton* m_replace = nullptr;
};
