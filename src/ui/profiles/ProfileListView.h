#pragma once

#include "ui/settings/SettingsControls.h"

#include <QColor>
#include <QUuid>
#include <QWidget>

#include <optional>

class ProfileListModel;
class QDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

/// The rows of a profile list with their menus (Apply, Overwrite with
/// Current, Share…, Delete), the button that saves the current state under a
/// name, and the export of all files (put on the clipboard, with a note that
/// says so and names their folder). A save or delete that fails is shown
/// in an alert; the save prompt then stays open with the typed name.
class ProfileListView final : public QWidget {
    Q_OBJECT
public:
    struct Texts {
        QString emptyMessage = QStringLiteral("No saved profiles yet.");
        QString saveButton = QStringLiteral("Save Current as Profile\u2026");
        QString promptMessage
            = QStringLiteral("Snapshot the current state as a reusable profile. Apply it later to re-load the same "
                             "configuration.");
    };

    ProfileListView(
        ProfileListModel& model, Texts texts, ui::settings::RevealFiles share = {}, QWidget* parent = nullptr);

    /// Every row's background; none keeps the form's own.
    void setRowBackground(std::optional<QColor> color);

    int rowCount() const;
    QWidget* row(int index) const;
    /// The row's menu, built as it is when opened.
    QMenu* menuOfRow(int index) const;

    void startSave();
    void confirmDelete(const QUuid& id, const QString& name);

private:
    void rebuild();
    QWidget* makeRow(int index);
    void commitSave();
    void showError(const QString& title, const QString& text);
    /// Hands the files of one profile, or of all, to the share action.
    void shareFiles(const std::optional<QUuid>& only);
    void paintRow(QWidget* row) const;

    ProfileListModel& m_model;
    Texts m_texts;
    ui::settings::RevealFiles m_share;
    std::optional<QColor> m_rowBackground;
    QVBoxLayout* m_rowsLayout;
    QLabel* m_empty;
    QPushButton* m_save;
    QPushButton* m_export;
    /// What the last share or export did with the files, and where they are.
    QLabel* m_shareNote;
    QList<QWidget*> m_rows;
    QList<QMenu*> m_menus;
    QDialog* m_prompt = nullptr;
    QLineEdit* m_promptField = nullptr;
    QPushButton* m_promptSave = nullptr;
};
