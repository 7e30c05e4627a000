#pragma once

#include "foundation/async/CoTask.h"
#include "templates/VraxPathBinding.h"

#include <QDialog>
#include <QHash>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class BackgroundJobs;
class DefaultsStore;
class PhotoGrid;
class PhotoGridModel;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class ThumbnailStore;
class VraxFolderWatch;

/// A sheet for choosing one picture file from the category folders of a
/// graphics root: a category menu, a grid of thumbnails (made off the GUI
/// thread at cell size, a bounded number of bytes kept), the chosen file's
/// pixel and print size, Cancel and a confirm button. Confirm writes the
/// chosen file's absolute path into `selectedPath` and closes; Cancel (or any
/// other close) writes nothing, and the binding is never read. The last
/// category chosen is remembered.
class VraxGraphicsPicker final : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kDefaultTitle = "Pick a Graphic";
    static constexpr const char* kDefaultConfirmLabel = "Use";
    /// Thumbnails are decoded no larger than this many pixels a side.
    static constexpr int kThumbnailSide = 280;
    /// Bytes of thumbnails kept; the least recently shown go first.
    static constexpr qsizetype kThumbnailBytes = 48ll << 20;

    VraxGraphicsPicker(QString graphicsRoot, VraxPathBinding selectedPath,
        QString title = QString::fromLatin1(kDefaultTitle),
        QString confirmLabel = QString::fromLatin1(kDefaultConfirmLabel), QWidget* parent = nullptr,
        DefaultsStore* defaults = nullptr);
    ~VraxGraphicsPicker() override;

    QStringList categories() const;
    QString currentCategory() const;
    /// The files of the current category, in grid order.
    QStringList itemPaths() const;

    /// Picks a category as the menu does: remembered, the choice cleared.
    void pickCategory(const QString& name);
    /// Chooses a file as a tap on its cell does.
    void choose(const QString& path);
    /// Reads the folders again; done as well when the sheet is shown and when
    /// the root or the current category changes on disk.
    void reload();

    std::optional<QSize> pixelSize(const QString& path) const;

signals:
    /// A chosen file's pixel size was read; pixelSize() has none for a file that is no picture.
    void pixelSizeRead(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void confirm();
    void refreshGrid();
    void refreshFooter();
    void loadPixelSizeIfNeeded(const QString& path);
    Co::Task<> loadPixelSize(QString path);

    QString m_root;
    VraxPathBinding m_selectedPath;
    QString m_title;
    QString m_confirmLabel;
    DefaultsStore& m_defaults;
    std::optional<QString> m_pending;
    QHash<QString, QSize> m_pixelSizes;
    QStringList m_items;

    std::unique_ptr<BackgroundJobs> m_jobs;
    ThumbnailStore* m_thumbnails = nullptr;
    VraxFolderWatch* m_watch = nullptr;
    PhotoGridModel* m_model = nullptr;
    PhotoGrid* m_grid = nullptr;
    QLabel* m_count = nullptr;
    QStackedWidget* m_pages = nullptr;
    QComboBox* m_categoryMenu = nullptr;
    QLabel* m_emptyPath = nullptr;
    QLabel* m_chosenName = nullptr;
    QLabel* m_chosenSize = nullptr;
    QLabel* m_hint = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_emptyCancel = nullptr;
    /// Destroyed before the jobs: a size that arrives later resumes nothing.
    Co::Scope m_scope;
};
