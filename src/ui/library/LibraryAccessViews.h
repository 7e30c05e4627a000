#pragma once

#include <QWidget>

#include <functional>

class LocalPhotosManager;
class ThemeManager;
class QLabel;
class QPushButton;

/// Shown while no photo folder has been consented to: "Allow Access" lets the
/// operator choose the folder (the Pictures folder first) and gives consent.
class AuthorizationPromptView final : public QWidget {
    Q_OBJECT
public:
    /// Asks for a folder starting at the given one; empty when the operator cancels.
    using FolderChooser = std::function<QString(QWidget* parent, const QString& start)>;

    AuthorizationPromptView(LocalPhotosManager& manager, FolderChooser chooser, QWidget* parent = nullptr);

private:
    LocalPhotosManager& m_manager;
    FolderChooser m_chooser;
    QPushButton* m_allow;
};

/// Shown while the consented folder is missing or cannot be read: says which
/// folder and what to do; it offers no control.
class AuthorizationDeniedView final : public QWidget {
    Q_OBJECT
public:
    AuthorizationDeniedView(LocalPhotosManager& manager, ThemeManager& themes, QWidget* parent = nullptr);

    /// Reads the folder and the theme again.
    void refresh();

private:
    LocalPhotosManager& m_manager;
    ThemeManager& m_themes;
    QLabel* m_symbol;
    QLabel* m_detail;
};
