/*
 * Builds the main window's four tabs and routes outside events to them. Home is built here around
 * the capture workflow; the other pages come from factories run once in the constructor, with a
 * placeholder where a factory is absent or returns null. The order of the addTab() calls must
 * match the Tab enum and the icon list, because all three are tied by index. Application events
 * lead to a Folders section or the camera sheet, and a new pending login brings Home forward.
 */
#include "ui/shell/ContentView.h"

#include "camera/CanonTetherSession.h"
#include "camera/CanonTethering.h"
#include "foundation/AppEvents.h"
#include "foundation/DefaultsStore.h"
#include "foundation/StandardOutput.h"
#include "presentation/ThemeManager.h"
#include "ptp/PTPCameraManaging.h"
#include "service/DeepLinkManager.h"
#include "ui/capture/CaptureView.h"
#include "ui/common/Icons.h"
#include "ui/folders/FoldersView.h"
#include "ui/shell/CameraSheet.h"
#include "ui/shell/PlaceholderView.h"
#include "videocamera/VideoCameraSource.h"
#include "workflow/CaptureWorkflow.h"

#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Tabs on the window's own ground, the chosen one on the theme's veil and underlined: the
// style's own lighter tab faces would take white titles on the brand's blue below 4:1.
// (A style sheet would do it too, but would stop the palette of a theme change reaching the pages.)
class FlatTabStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(
        ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override
    {
        // Only the tab's background shape is replaced; the other elements, the label among them,
        // are left to the base style.
        if (element != CE_TabBarTabShape) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        // Read at every paint, so after a theme change a repaint is enough.
        const ThemePalette& colours = ::palette(ThemeManager::shared().current());
        const bool selected = option->state & State_Selected;
        QColor fill = colours.veil;
        // Selection wins over hover. A tab that is neither gets alpha 0, which lets the window's
        // ground show through.
        fill.setAlphaF(selected ? 0.15f : (option->state & State_MouseOver ? 0.07f : 0.0f));
        painter->fillRect(option->rect, fill);
        // Moving the top edge down by the height less 2 leaves a two-pixel strip: a tab 30 high is
        // filled from 28 to its bottom.
        if (selected)
            painter->fillRect(option->rect.adjusted(0, option->rect.height() - 2, 0, 0), colours.foreground);
    }
};

} // namespace

ContentView::ContentView(CameraContentFactory cameraContent, BetaContentFactory betaContent,
    SettingsContentFactory settingsContent, HomeTabCamera camera, FoldersContentFactory foldersContent,
    HomeBannersFactory homeBanners, QWidget* parent)
    : QWidget(parent)
    , m_tabs(new QTabWidget(this))
    , m_cameraContent(std::move(cameraContent))
{
    m_tabs->setObjectName(QStringLiteral("tabWidget"));
    m_tabs->setDocumentMode(true);
    auto* tabStyle = new FlatTabStyle;
    // setStyle() does not take ownership, so the parent is what deletes the style along with the
    // tab bar.
    tabStyle->setParent(m_tabs->tabBar());
    m_tabs->tabBar()->setStyle(tabStyle);
    // Only a change fires the hand-over, not a value present when the view appears. Connected
    // before the Home tab's login, which takes the credentials and clears them.
    m_lastLogin = DeepLinkManager::shared().pendingLogin();
    connect(
        &DeepLinkManager::shared(), &DeepLinkManager::pendingLoginChanged, this, &ContentView::onPendingLoginChanged);

    // The Home tab is the capture workflow; an opened login link reaches its login.
    CaptureWorkflow::Dependencies dependencies = std::move(camera.workflow);
    dependencies.deepLinks = &DeepLinkManager::shared();
    // Made before the pages, since the Home view holds on to it and the Folders factory is handed
    // the same object.
    m_workflow = new CaptureWorkflow(std::move(dependencies), this);
    CaptureView::Options options;
    options.cameraAvailable = VideoCameraSource::isCameraAvailable();
    // Without a tethered body these options keep their defaults. The lambda keeps the bare pointer
    // and asks for the link at each call, so the tethering object must outlive the view's use of
    // it.
    if (CanonTethering* tethering = camera.tethering) {
        options.camera = &tethering->camera();
        options.tether = &tethering->tether();
        options.liveView = [tethering] { return tethering->liveViewLink(); };
    }
    // The camera and queue banners stand on the login and base-code steps.
    options.banners = homeBanners ? homeBanners() : nullptr;
    m_home = new CaptureView(*m_workflow, std::move(options));
    m_home->setObjectName(QStringLiteral("homeView"));
    m_tabs->addTab(m_home, QIcon(), QStringLiteral("Home"));
    QWidget* folders = foldersContent ? foldersContent(m_workflow) : nullptr;
    m_tabs->addTab(folders
            ? folders
            : new PlaceholderView(QStringLiteral("Folders"),
                QStringLiteral("The upload queues, done folders, session folder and documents come here.")),
        QIcon(), QStringLiteral("Folders"));
    QWidget* settings = settingsContent ? settingsContent() : nullptr;
    m_tabs->addTab(settings
            ? settings
            : new PlaceholderView(QStringLiteral("Settings"), QStringLiteral("The settings screen comes here.")),
        QIcon(), QStringLiteral("Settings"));
    QWidget* beta = betaContent ? betaContent() : nullptr;
    m_tabs->addTab(
        beta ? beta : new PlaceholderView(QStringLiteral("Beta"), QStringLiteral("The list of tools comes here.")),
        QIcon(), QStringLiteral("Beta"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);

    // The tabs were added with empty icons; they are filled in here, once all four exist.
    updateTabIcons();
    connect(&ThemeManager::shared(), &ThemeManager::changed, this, &ContentView::updateTabIcons);

    auto& events = AppEvents::shared();
    connect(&events, &AppEvents::switchToUploadTab, this, [this] { switchToFoldersSection(QStringLiteral("Cloud")); });
    connect(&events, &AppEvents::switchToSFTPTab, this, [this] { switchToFoldersSection(QStringLiteral("SFTP")); });
    connect(&events, &AppEvents::openPTPCameraSheet, this, &ContentView::showCameraSheet);
}

void ContentView::updateTabIcons()
{
    // Indexed by tab position, in the order of the addTab() calls. A fifth tab needs a fifth
    // symbol, or the loop reads past the end.
    static constexpr const char16_t* kSymbols[] = {u"house", u"folder", u"gearshape", u"flask"};
    // The leading :: picks the theme's free function; a plain palette() would find QWidget's
    // member.
    const ThemePalette& colours = ::palette(ThemeManager::shared().current());
    const QColor tint = colours.foreground;
    for (int i = 0; i < m_tabs->count(); ++i)
        m_tabs->setTabIcon(i, ui::tintedIcon(ui::symbolIcon(kSymbols[i]), tint));
    m_tabs->tabBar()->update();
}

ContentView::Tab ContentView::tab() const
{
    return static_cast<Tab>(m_tabs->currentIndex());
}

void ContentView::setTab(Tab tab)
{
    m_tabs->setCurrentIndex(static_cast<int>(tab));
}

void ContentView::switchToFoldersSection(const QString& section)
{
    // The section is passed on through the stored defaults, not by a call to the Folders page, and
    // is written before that tab comes forward.
    DefaultsStore::shared().setValue(QString::fromLatin1(FoldersView::kSectionKey), section);
    setTab(Tab::upload);
}

bool ContentView::isCameraSheetShown() const
{
    // The QPointer turns null once the sheet is deleted. The visibility check covers the time
    // between closing and deletion, when a new sheet may already be opened.
    return m_sheet && m_sheet->isVisible();
}

void ContentView::showCameraSheet()
{
    if (isCameraSheetShown())
        return;
    QWidget* content = m_cameraContent
        ? m_cameraContent()
        : new PlaceholderView(QStringLiteral("Camera"), QStringLiteral("The tethered camera views come here."));
    // Parented to the top-level window, so that the window-modal sheet blocks the whole main
    // window and not just this widget.
    m_sheet = new CameraSheet(content, window());
    m_sheet->setObjectName(QStringLiteral("cameraSheet"));
    // Closing deletes the sheet together with its content, which is why the factory is asked for a
    // fresh widget at each opening.
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once instead of running a nested event loop as exec() would.
    m_sheet->open();
}

void ContentView::onPendingLoginChanged()
{
    const auto& login = DeepLinkManager::shared().pendingLogin();
    if (login == m_lastLogin)
        return;
    // A cleared login is recorded as well, so the same code counts as new when it is opened again:
    // A switches the tab, none is only noted, A switches once more.
    m_lastLogin = login;
    if (!login)
        return;
    // The login code is a credential: it never goes to the console or the journal.
    StandardOutput::printLine(
        QStringLiteral("[DeepLink] ContentView onChange: <redacted>, <redacted> → switching to capture tab"));
    setTab(Tab::capture);
}
