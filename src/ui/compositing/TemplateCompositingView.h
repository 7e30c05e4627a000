#pragma once

#include <QDialog>
#include <QPointer>

class CompositePreview;
class CompositingActionRow;
class CompositingController;
class ColorAdjustmentPanel;
class QLabel;
class QPropertyAnimation;
class QPushButton;
class QScrollArea;
class SubjectEditorView;

/// The sheet in which one photo is composited: "Template Preview", the
/// preview on black, the colour panel that slides in below it and the row
/// "Don't Save", "Edit", "Color", "Save Job", "Save". It shows a
/// CompositingController and runs its operations; it closes once the
/// controller has finished. Without a composite "Save" keeps the original
/// photo ("Save Original"); closing the sheet is "Don't Save": nothing is kept.
class TemplateCompositingView final : public QDialog {
    Q_OBJECT

public:
    explicit TemplateCompositingView(CompositingController& controller, QWidget* parent = nullptr);

    QPushButton* button(const QString& objectName) const;

    /// How long the colour panel takes to slide in or out.
    static constexpr int kPanelAnimationMs = 250;
    static constexpr int kPanelMaxHeight = 260;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void refresh();
    void toggleColorPanel();
    void openEditor();
    void saveJob();

    CompositingController& m_controller;
    CompositePreview* m_preview = nullptr;
    QScrollArea* m_colorArea = nullptr;
    ColorAdjustmentPanel* m_colorPanel = nullptr;
    QPropertyAnimation* m_panelAnimation = nullptr;
    QLabel* m_notice = nullptr;
    CompositingActionRow* m_actions = nullptr;
    QPushButton* m_dontSave = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_color = nullptr;
    QPushButton* m_saveJob = nullptr;
    QPushButton* m_save = nullptr;
    QPointer<SubjectEditorView> m_editor;
    bool m_colorShown = false;
};
