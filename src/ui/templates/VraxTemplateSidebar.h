#pragma once

#include "templates/VraxTemplateSidebarController.h"

#include <QList>
#include <QWidget>

class DefaultsStore;
class QComboBox;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class VraxSidebarResizeHandle;
class VraxTemplateSidebarCell;

/// The strip of Preview template thumbnails beside the capture screen: a
/// category menu and a hide button above a column of cells; a click on a
/// cell chooses that template for the session. Its width follows the stored
/// "vraxSidebarWidth", changed by dragging its trailing edge. The capture
/// screen shows it while "captureVraxSidebarVisible" is true.
class VraxTemplateSidebar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTrailingPadding = 14;
    static constexpr int kSpacing = 6;

    /// `selectedPath`: the session's template path, written on a click;
    /// `activePath`: the template in use, marked.
    VraxTemplateSidebar(VraxPathBinding selectedPath, QString activePath, QWidget* parent = nullptr);
    VraxTemplateSidebar(
        VraxPathBinding selectedPath, QString activePath, DefaultsStore& defaults, QWidget* parent = nullptr);

    /// The template in use moved (the sidebar marks it; the category stays).
    void setActivePath(const QString& path) { m_controller->setActivePath(path); }

    const QList<VraxTemplateSidebarCell*>& cells() const { return m_cells; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyColors();
    void applyWidth();
    void applySettings();
    void showCategories();
    void showTemplates();
    void markActive();

    VraxTemplateSidebarController* m_controller;
    QWidget* m_header;
    QLabel* m_emptyLabel;
    QComboBox* m_categoryMenu;
    QToolButton* m_hideButton;
    QScrollArea* m_scroll;
    QVBoxLayout* m_cellLayout;
    VraxSidebarResizeHandle* m_handle;
    QList<VraxTemplateSidebarCell*> m_cells;
};
