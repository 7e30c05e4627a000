#pragma once

#include <QSet>
#include <QWidget>

#include <functional>
#include <map>

class BackgroundRemovalTool;
class CheckerboardView;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

/// Cuts the subject out of a picked picture, shows it over a checkerboard,
/// can turn it black and white, saves it as PNG and exports icon sizes and an
/// app-icon set from it.
class BackgroundRemovalToolView final : public QWidget {
    Q_OBJECT
public:
    explicit BackgroundRemovalToolView(QString modelPath = {}, QWidget* parent = nullptr);

    /// Asks before an existing app-icon set is replaced; tests answer themselves.
    using Confirm = std::function<bool(const QString& text)>;
    void setConfirmReplace(Confirm confirm) { m_confirm = std::move(confirm); }
    /// Shows a written folder in the file manager; tests record it instead.
    void setOpenFolder(std::function<void(const QString&)> open) { m_openFolder = std::move(open); }

    /// What the panels' completions do.
    void loadImage(const QString& path);
    void exportIconSizes(const QString& folder);
    void exportAppiconset(const QString& folder);
    void savePNG(const QString& path);

    void setSizeSelected(const QString& id, bool on);
    void setGroupSelected(const QString& groupId, bool on);

private:
    void refresh();

    BackgroundRemovalTool* m_tool;
    Confirm m_confirm;
    std::function<void(const QString&)> m_openFolder;
    QSet<QString> m_selected;
    QPushButton* m_choose;
    QLabel* m_source;
    QLabel* m_dimensions;
    QWidget* m_progress;
    QWidget* m_resultSection;
    CheckerboardView* m_result;
    QCheckBox* m_blackAndWhite;
    QLabel* m_pngSize;
    QPushButton* m_save;
    QLineEdit* m_baseName;
    std::map<QString, QCheckBox*> m_sizeBoxes;
    std::map<QString, QCheckBox*> m_groupBoxes;
    QCheckBox* m_subfolder;
    QPushButton* m_exportSizes;
    QLabel* m_status;
};
