#include "ui/shell/ContentView.h"

#include "foundation/AppEvents.h"
#include "foundation/DefaultsStore.h"
#include "service/DeepLinkManager.h"
#include "ui/shell/CameraSheet.h"
#include "ui/shell/PlaceholderView.h"

#include <QTabWidget>
#include <QVBoxLayout>

#include <cstdio>

ContentView::ContentView(CameraContentFactory cameraContent, QWidget* parent)
    : QWidget(parent)
    , m_tabs(new QTabWidget(this))
    , m_cameraContent(std::move(cameraContent))
{
    m_tabs->setDocumentMode(true);
    m_tabs->addTab(new PlaceholderView(QStringLiteral("Home"),
                       QStringLiteral("The capture workflow comes here: login, session, capture and compositing.")),
        QIcon::fromTheme(QStringLiteral("go-home")), QStringLiteral("Home"));
    m_tabs->addTab(new PlaceholderView(QStringLiteral("Folders"),
                       QStringLiteral("The upload queues, done folders, session folder and documents come here.")),
        QIcon::fromTheme(QStringLiteral("folder")), QStringLiteral("Folders"));
    m_tabs->addTab(new PlaceholderView(QStringLiteral("Settings"), QStringLiteral("The settings screen comes here.")),
        QIcon::fromTheme(QStringLiteral("configure")), QStringLiteral("Settings"));
    m_tabs->addTab(new PlaceholderView(QStringLiteral("Beta"), QStringLiteral("The list of tools comes here.")),
        QIcon::fromTheme(QStringLiteral("applications-science")), QStringLiteral("Beta"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);

    auto& events = AppEvents::shared();
    connect(&events, &AppEvents::switchToUploadTab, this, [this] { switchToFoldersSection(QStringLiteral("Cloud")); });
    connect(&events, &AppEvents::switchToSFTPTab, this, [this] { switchToFoldersSection(QStringLiteral("SFTP")); });
    connect(&events, &AppEvents::openPTPCameraSheet, this, &ContentView::showCameraSheet);

    // Only a change fires the hand-over, not a value present when the view appears.
    m_lastLogin = DeepLinkManager::shared().pendingLogin();
    connect(&DeepLinkManager::shared(), &DeepLinkManager::pendingLoginChanged, this,
        &ContentView::onPendingLoginChanged);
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
    DefaultsStore::shared().setValue(QStringLiteral("folders.section"), section);
    setTab(Tab::upload);
}

bool ContentView::isCameraSheetShown() const
{
    return m_sheet && m_sheet->isVisible();
}

void ContentView::showCameraSheet()
{
    if (isCameraSheetShown())
        return;
    QWidget* content = m_cameraContent ? m_cameraContent()
                                       : new PlaceholderView(QStringLiteral("Camera"),
                                           QStringLiteral("The tethered camera views come here."));
    m_sheet = new CameraSheet(content, window());
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet->open();
}

void ContentView::onPendingLoginChanged()
{
    const auto& login = DeepLinkManager::shared().pendingLogin();
    if (login == m_lastLogin)
        return;
    m_lastLogin = login;
    if (!login)
        return;
    // The login code is a credential: it never goes to the console or the journal.
    std::printf("[DeepLink] ContentView onChange: <redacted>, <redacted> → switching to capture tab\n");
    std::fflush(stdout);
    setTab(Tab::capture);
}
