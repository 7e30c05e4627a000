#pragma once

#include "service/LoginQRParser.h"
#include "ui/shell/CameraSheet.h"
#include "workflow/CaptureWorkflow.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class CanonTethering;
class CaptureView;
class QTabWidget;

/// What the Home tab is built on: the needs of its capture workflow (the Canon body among them;
/// the opened login links are added here), and the same body as the screens reach it (null
/// without one).
struct HomeTabCamera {
    CaptureWorkflow::Dependencies workflow;
    CanonTethering* tethering = nullptr;
};

/// The root of the main window: the four tabs, the camera sheet, and the
/// hand-over of a login URL to the Home tab.
class ContentView final : public QWidget {
    Q_OBJECT
public:
    enum class Tab { capture, upload, settings, beta };

    /// Builds the camera window's content each time the sheet opens.
    using CameraContentFactory = std::function<QWidget*()>;

    /// Makes the Beta tab's page (the phone and tablet browser); none leaves a placeholder.
    using BetaContentFactory = std::function<QWidget*()>;
    /// Makes the Settings tab's page; none leaves a placeholder.
    using SettingsContentFactory = std::function<QWidget*()>;
    /// Makes the Folders tab's page for the Home tab's workflow; none leaves a placeholder.
    using FoldersContentFactory = std::function<QWidget*(CaptureWorkflow* workflow)>;
    /// Makes the strip of status banners above the Home tab; none leaves none.
    using HomeBannersFactory = std::function<QWidget*()>;
    explicit ContentView(CameraContentFactory cameraContent = {}, BetaContentFactory betaContent = {},
        SettingsContentFactory settingsContent = {}, HomeTabCamera camera = {},
        FoldersContentFactory foldersContent = {}, HomeBannersFactory homeBanners = {}, QWidget* parent = nullptr);

    Tab tab() const;
    void setTab(Tab tab);
    bool isCameraSheetShown() const;

public slots:
    void showCameraSheet();

private:
    void onPendingLoginChanged();
    void switchToFoldersSection(const QString& section);
    void updateTabIcons();

    QTabWidget* m_tabs;
    CaptureWorkflow* m_workflow = nullptr;
    CaptureView* m_home = nullptr;
    CameraContentFactory m_cameraContent;
    QPointer<CameraSheet> m_sheet;
    std::optional<LoginQRParser::Credentials> m_lastLogin;
};
