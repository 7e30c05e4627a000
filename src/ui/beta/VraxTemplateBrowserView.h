#pragma once

#include "templates/VraxTemplateTree.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class VraxTemplateXMLView;

/// The Beta tab's look through the VRAX template tree: kind, category and
/// template pickers over the root in use with the chosen template shown below
/// them, or, without any root, where it looked and what the resources folder
/// holds. Reads the disk at each refresh.
class VraxTemplateBrowserView final : public QWidget {
    Q_OBJECT
public:
    explicit VraxTemplateBrowserView(QWidget* parent = nullptr);

    /// 0: no root, 1: no categories, 2: pickers.
    int state() const;

    void refresh();

private:
    void showTemplate(const std::optional<QString>& file);

    VraxTemplateTree m_model;
    QComboBox* m_kind;
    QComboBox* m_category;
    QComboBox* m_template;
    QLabel* m_root;
    QLabel* m_rootPath;
    QLabel* m_diagnostics;
    QLabel* m_emptyDescription;
    QLabel* m_noTemplates;
    QWidget* m_noTemplateChosen;
    QVBoxLayout* m_templateArea;
    VraxTemplateXMLView* m_templateView = nullptr;
    QStackedWidget* m_states;
    bool m_filling = false;
};
