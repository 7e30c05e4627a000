#pragma once

#include "betatools/VraxFileBrowser.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace ui {
class FolderEmptyState;
namespace vrax {
class Disclosure;
class RawTextBlock;
} // namespace vrax
} // namespace ui

/// A read-only page of the Beta tab over a VRAX folder of canvas or package
/// files: the folder and a counter, then the load error, the empty folder,
/// or a picker and the chosen file's details with its raw XML. Reloads each
/// time it comes on screen and on "Reload".
class VraxBrowserView : public QWidget {
    Q_OBJECT
public:
    enum class State { error, empty, items, loading };

    explicit VraxBrowserView(VraxBrowserKind kind, QWidget* parent = nullptr);

    State state() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildHeader(QVBoxLayout* page);
    QWidget* buildError();
    QWidget* buildItems();
    void refresh();
    void rebuildDetail();
    void updateRaw();
    void updateExpansion();
    QWidget* canvasSections(const VraxCanvas& canvas, QWidget* parent);
    QWidget* packageSections(const VraxPackage& package, QWidget* parent);
    QWidget* canvasDisclosure(const VraxCanvas& canvas, int index, QWidget* parent);
    QWidget* rawXMLSection(QWidget* parent);

    /// Also the page's child, found by name; being a member it is gone before the page's children are.
    VraxFileBrowser m_browser;
    QLabel* m_caption = nullptr;
    QLabel* m_path = nullptr;
    QLabel* m_counter = nullptr;
    QPushButton* m_reload = nullptr;
    QStackedWidget* m_states = nullptr;
    QLabel* m_errorText = nullptr;
    ui::FolderEmptyState* m_empty = nullptr;
    QComboBox* m_picker = nullptr;
    QScrollArea* m_detail = nullptr;
    ui::vrax::Disclosure* m_rawDisclosure = nullptr;
    ui::vrax::RawTextBlock* m_rawText = nullptr;
    QList<ui::vrax::Disclosure*> m_canvasDisclosures;
    std::optional<QString> m_shownURL; ///< whose details the pane holds
    bool m_shownAny = false;
    bool m_filling = false;
};

/// The canvas files of the VRAX "Outputs" folder.
class VraxCanvasBrowserView final : public VraxBrowserView {
    Q_OBJECT
public:
    explicit VraxCanvasBrowserView(QWidget* parent = nullptr)
        : VraxBrowserView(VraxBrowserKind::canvas, parent)
    {
    }
};

/// The package files of the VRAX "Packages" folder.
class VraxPackageBrowserView final : public VraxBrowserView {
    Q_OBJECT
public:
    explicit VraxPackageBrowserView(QWidget* parent = nullptr)
        : VraxBrowserView(VraxBrowserKind::package, parent)
    {
    }
};
