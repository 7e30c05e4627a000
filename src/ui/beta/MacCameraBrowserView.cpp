/*
 * Lists the video devices in two sections and reports the chosen one by signal. Showing the page,
 * a change of the system's video inputs and both refresh buttons lead to discoverCameras(), which
 * rebuilds the whole list and then picks the list or the empty page. Each row carries its device's
 * id and name as item data, which the click handler reads back, so a click does not depend on
 * m_cameras.
 */
#include "ui/beta/MacCameraBrowserView.h"

#include "betatools/VideoDeviceList.h"
#include "foundation/StandardOutput.h"
#include "ui/common/Icons.h"
#include "ui/common/ThemePalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMediaDevices>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The device id is kept under this role and the plain name under the next one, Qt::UserRole + 2.
// Rows are written in discoverCameras() and read in the click handler, so the two places must
// agree.
constexpr int kIdRole = Qt::UserRole + 1;

} // namespace

MacCameraBrowserView::MacCameraBrowserView(QWidget* parent)
    : QWidget(parent)
    , m_devices(new QMediaDevices(this))
    , m_stack(new QStackedWidget(this))
    , m_empty(new QWidget(m_stack))
    , m_list(new QTreeWidget(m_stack))
{
    m_list->setObjectName(QStringLiteral("list"));
    auto* layout = new QVBoxLayout(this);
    auto* toolbar = new QHBoxLayout;
    toolbar->addStretch();
    auto* refresh = new QToolButton(this);
    refresh->setIcon(ui::symbolIcon(u"arrow.clockwise", *refresh));
    refresh->setToolTip(tr("Refresh"));
    toolbar->addWidget(refresh);
    layout->addLayout(toolbar);
    layout->addWidget(m_stack, 1);
    connect(refresh, &QToolButton::clicked, this, &MacCameraBrowserView::discoverCameras);

    auto* column = new QVBoxLayout(m_empty);
    column->setSpacing(16);
    column->addStretch();
    auto* icon = new QLabel(m_empty);
    ui::showSymbol(*icon, u"video.slash", 64, QPalette::PlaceholderText);
    icon->setAlignment(Qt::AlignCenter);
    auto* title = new QLabel(tr("No Devices Found"), m_empty);
    title->setAlignment(Qt::AlignCenter);
    auto* text
        = new QLabel(tr("No cameras or iOS devices detected.\nPlug in an iOS device via USB and tap Trust."), m_empty);
    text->setAlignment(Qt::AlignCenter);
    ui::followTextColor(*text, &ThemePalette::secondaryText);
    auto* again = ui::withSymbol(new QPushButton(tr("Refresh"), m_empty), u"arrow.clockwise");
    connect(again, &QPushButton::clicked, this, &MacCameraBrowserView::discoverCameras);
    column->addWidget(icon);
    column->addWidget(title);
    column->addWidget(text);
    column->addWidget(again, 0, Qt::AlignHCenter);
    column->addStretch();

    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setIconSize(QSize(28, 28));
    // Items without a parent are the section headers, which stand for no device.
    connect(m_list, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (!item->parent())
            return;
        emit deviceChosen(item->data(0, kIdRole).toString(), item->data(0, Qt::UserRole + 2).toString());
    });
    // The first page added becomes the current one, so showsEmptyState() is true until a discovery
    // finds a device.
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_list);
    // This fires for a hidden page as well, so the list can be rebuilt while nobody sees it.
    connect(m_devices, &QMediaDevices::videoInputsChanged, this, &MacCameraBrowserView::discoverCameras);
}

bool MacCameraBrowserView::showsEmptyState() const
{
    return m_stack->currentWidget() == m_empty;
}

void MacCameraBrowserView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    discoverCameras();
}

void MacCameraBrowserView::discoverCameras()
{
    m_cameras = VideoCameraSource::devices();
    for (const auto& device : m_cameras)
        StandardOutput::printLine(VideoDeviceList::foundLine(device));
    // arg() replaces both %1 at once: 3 devices give "Total: 3 devices (3 video, 0 muxed)".
    StandardOutput::printLine(
        QStringLiteral("[MacCamera] Total: %1 devices (%1 video, 0 muxed)").arg(m_cameras.size()));

    // Deletes the old items, and with them the selection; item pointers must not be kept across a
    // discovery.
    m_list->clear();
    QList<VideoCameraSource::DeviceDescription> builtIn;
    QList<VideoCameraSource::DeviceDescription> ios;
    // Each device goes into exactly one section and keeps its order from the source.
    for (const auto& device : m_cameras)
        (VideoDeviceList::isIOSDevice(device) ? ios : builtIn) << device;
    // An empty section gets no header. The header takes the number of its own devices, such as
    // "iOS Devices (2)".
    const auto addSection = [this](const QString& header, const QList<VideoCameraSource::DeviceDescription>& devices) {
        if (devices.isEmpty())
            return;
        auto* section = new QTreeWidgetItem(m_list, {header.arg(devices.size())});
        // Enabled but not selectable, so a header cannot be highlighted like a device.
        section->setFlags(Qt::ItemIsEnabled);
        for (const auto& device : devices) {
            auto* row = new QTreeWidgetItem(
                section, {device.name + QLatin1Char('\n') + VideoDeviceList::cameraDetails(device)});
            row->setIcon(0, ui::symbolIcon(VideoDeviceList::iconForCamera(device), *m_list));
            row->setData(0, kIdRole, device.id);
            // Stored apart from the visible text, which also holds the details on a second line.
            row->setData(0, Qt::UserRole + 2, device.name);
        }
        section->setExpanded(true);
    };
    addSection(tr("Built-in Cameras (%1)"), builtIn);
    addSection(tr("iOS Devices (%1)"), ios);
    m_stack->setCurrentWidget(m_cameras.isEmpty() ? m_empty : static_cast<QWidget*>(m_list));
}
