#pragma once

#include "templates/VraxTemplatePickerController.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class ThemedSegmentedPicker;
class VraxTemplatePreviewPane;

/// The modal sheet that picks one VRAX template file, Preview or Print, by
/// category and name, with a live preview. It reads the caller's stored path
/// once when it opens and writes the chosen file's absolute path back only
/// on confirm; Cancel and Escape leave it untouched.
class VraxTemplatePickerSheet final : public QDialog {
    Q_OBJECT
public:
    using Kind = VraxTemplatePickerController::Kind;
    using Cat = VraxTemplatePickerController::Cat;

    static constexpr int kMinimumSide = 640;

    VraxTemplatePickerSheet(
        VraxPathBinding selectedPath, const QString& title, const QString& confirmLabel, QWidget* parent = nullptr);

    /// True while the category and template controls are shown (not a message).
    bool showsSelection() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showState();

    VraxTemplatePickerController* m_controller;
    ThemedSegmentedPicker* m_kindPicker;
    QStackedWidget* m_body;
    QLabel* m_message;
    QWidget* m_selection;
    QComboBox* m_categoryMenu;
    QStackedWidget* m_templateChoice;
    QComboBox* m_templateMenu;
    QLabel* m_noTemplates;
    QLabel* m_path;
    VraxTemplatePreviewPane* m_preview;
    QPushButton* m_cancel;
    QPushButton* m_confirm;
};
