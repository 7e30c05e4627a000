#pragma once

#include "templates/VraxLayerEditPage.h"

#include <QPointer>
#include <QWidget>

class DefaultsStore;
class QMessageBox;
class VraxEditorPageShell;
class VraxGraphicsPicker;
class VraxLayerPickerSidebar;
class VraxSimpleLayerEditor;

/// The Beta tab's "Simple Image-Slot Editor": a picked VRAX template in the
/// simple layer editor beside the layer list, where layers are reordered,
/// deleted (after a question), added, given new pictures and their text-box
/// and stamp properties edited. Every change is written into the template's
/// edited copy and shown as written.
class VraxSimpleLayerEditorBetaWrapper final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSidebarWidth = 260;

    explicit VraxSimpleLayerEditorBetaWrapper(QWidget* parent = nullptr);
    VraxSimpleLayerEditorBetaWrapper(DefaultsStore& store, QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showTemplate();
    void followPage();
    void askDelete();
    void showGraphicsPicker();

    VraxLayerEditPage& m_page; ///< a child, "editPage"
    DefaultsStore& m_store;
    VraxEditorPageShell* m_shell;
    QWidget* m_row = nullptr;
    VraxSimpleLayerEditor* m_editor = nullptr;
    QWidget* m_sidebarPanel = nullptr;
    VraxLayerPickerSidebar* m_sidebar = nullptr;
    bool m_applyingDeletion = false;
    QPointer<QMessageBox> m_deleteDialog;
    QPointer<VraxGraphicsPicker> m_picker;
};
