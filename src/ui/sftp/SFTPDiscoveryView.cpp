/*
 * Shows a dialog of servers found on the local network and hands the one clicked to a callback.
 * Browsing is tied to visibility: showing the dialog starts the browser and hiding it stops it.
 * Changes to the services, the scanning state or the error all lead to rebuild(), which draws the
 * whole state anew from the browser. The view itself keeps only the row buttons, so nothing has to
 * be merged.
 */
#include "ui/sftp/SFTPDiscoveryView.h"

#include "netservices/bonjour/BonjourBrowser.h"
#include "presentation/ThemeManager.h"
#include "ui/common/Icons.h"
#include "ui/common/PlainLabel.h"
#include "ui/common/ThemePalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

SFTPDiscoveryView::SFTPDiscoveryView(Pick onPick, QWidget* parent, QString serviceType)
    : QDialog(parent)
    , m_onPick(std::move(onPick))
    , m_browser(new BonjourBrowser(std::move(serviceType), this))
    , m_error(ui::plainLabel({}, this))
    , m_headerSpinner(new QProgressBar(this))
    , m_empty(new QLabel(this))
    , m_rowsLayout(new QVBoxLayout)
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    setObjectName(QStringLiteral("sftpDiscovery"));
    m_browser->setObjectName(QStringLiteral("serviceBrowser"));
    m_empty->setObjectName(QStringLiteral("emptyListLabel"));
    setWindowTitle(QStringLiteral("Scan SSH Servers"));
    setMinimumSize(360, 320);
    resize(420, 420);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Scan SSH Servers"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    top->addWidget(m_cancel);
    top->addStretch(1);
    top->addWidget(title);
    top->addStretch(1);
    layout->addLayout(top);

    // The failure text comes from the network layer: plain, in orange.
    m_error->setWordWrap(true);
    ui::followTextColor(*m_error, &ThemePalette::warningText);
    layout->addWidget(m_error);

    auto* header = new QHBoxLayout;
    header->addWidget(new QLabel(QStringLiteral("Discovered SSH Servers"), this));
    header->addStretch(1);
    // An empty range from 0 to 0 makes the bar a busy indicator without a percentage.
    m_headerSpinner->setRange(0, 0);
    m_headerSpinner->setMaximumWidth(48);
    m_headerSpinner->setTextVisible(false);
    header->addWidget(m_headerSpinner);
    layout->addLayout(header);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget(scroll);
    auto* listLayout = new QVBoxLayout(list);
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    listLayout->addWidget(m_empty);
    // The rows layout was created without a parent. Adding it here gives it to the list's layout,
    // and buttons put into it later become children of the list widget.
    listLayout->addLayout(m_rowsLayout);
    // The stretch takes the spare height, so a few rows stay at the top.
    listLayout->addStretch(1);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);
    auto* footer = new QLabel(QStringLiteral("Looking for _ssh._tcp.local on the network. Make sure the SSH server is "
                                             "running on the target machine."),
        this);
    footer->setWordWrap(true);
    QFont small = footer->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    footer->setFont(small);
    layout->addWidget(footer);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The three signals can arrive in whatever order, since the slot reads all of the browser's
    // state each time.
    connect(m_browser, &BonjourBrowser::servicesChanged, this, &SFTPDiscoveryView::rebuild);
    connect(m_browser, &BonjourBrowser::isScanningChanged, this, &SFTPDiscoveryView::rebuild);
    connect(m_browser, &BonjourBrowser::lastErrorChanged, this, &SFTPDiscoveryView::rebuild);
    // Fills in the texts and visibility before the browser has reported anything.
    rebuild();
}

SFTPDiscoveryView::~SFTPDiscoveryView() = default;

// The port is added only for a resolved service and only when it is neither 0 nor 22, the standard
// SSH port. With the host "nas.local", port 2222 gives "nas.local:2222", while port 22 gives
// "nas.local".
QString SFTPDiscoveryView::address(const DiscoveredService& service)
{
    const QString host = service.hostname();
    if (!service.resolved || service.port == 22 || service.port == 0)
        return host;
    return host + u':' + QString::number(service.port);
}

void SFTPDiscoveryView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_browser->start();
}

// Accepting, cancelling and closing the dialog all hide it, so the browser is stopped here for
// each of them. Showing the dialog again calls start() once more.
void SFTPDiscoveryView::hideEvent(QHideEvent* event)
{
    m_browser->stop();
    QDialog::hideEvent(event);
}

void SFTPDiscoveryView::rebuild()
{
    // deleteLater() keeps a button alive until control is back in the event loop, so a row is not
    // destroyed while its own click is being handled. Until then hide() keeps it off the screen.
    for (QPushButton* row : m_rows) {
        row->hide();
        m_rowsLayout->removeWidget(row);
        row->deleteLater();
    }
    m_rows.clear();
    const auto error = m_browser->lastError();
    // The error does not replace the list: servers already found stay visible below it.
    m_error->setText(error ? QStringLiteral("\u26A0 ") + *error : QString());
    m_error->setVisible(error.has_value());
    const bool scanning = m_browser->isScanning();
    m_headerSpinner->setVisible(scanning);
    const QList<DiscoveredService>& services = m_browser->services();
    m_empty->setText(scanning ? QStringLiteral("Scanning\u2026") : QStringLiteral("No SSH servers found yet."));
    m_empty->setVisible(services.isEmpty());
    QSet<QString> shown;
    for (const DiscoveredService& service : services) {
        // A server seen on two interfaces is one row.
        const QString key = service.name() + u'\n' + address(service);
        // The first of several equal entries stays, and it is the one a click hands on. The key
        // holds the address too, so one name on ports 22 and 2222 makes two rows, "nas.local" and
        // "nas.local:2222".
        if (shown.contains(key))
            continue;
        shown.insert(key);
        QPushButton* row = makeRow(service);
        row->setObjectName(QStringLiteral("serverRow"));
        m_rowsLayout->addWidget(row);
        m_rows.append(row);
    }
}

QPushButton* SFTPDiscoveryView::makeRow(const DiscoveredService& service)
{
    auto* row = new QPushButton(this);
    row->setObjectName(QStringLiteral("serverRow"));
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setMinimumHeight(44);
    auto* layout = new QHBoxLayout(row);
    auto* icon = new QLabel(row);
    ui::showIcon(*icon, ui::symbolIcon(u"server.rack", &ThemePalette::activeText), 20);
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Service names are chosen by whoever advertises them: never markup.
    QLabel* name = ui::plainLabel(service.name(), row);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    QLabel* host = ui::plainLabel(address(service), row);
    host->setFont(QFont(QStringLiteral("monospace"), name->font().pointSize() - 1));
    host->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(name);
    texts->addWidget(host);
    layout->addLayout(texts, 1);
    auto* chevron = new QLabel(row);
    ui::showSymbol(*chevron, u"chevron.right", 14);
    layout->addWidget(chevron);
    // The mouse passes through the labels to the button beneath, so a press on the name or the
    // icon counts as a press on the row.
    for (QLabel* label : {icon, name, host, chevron})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The handler needs its own copy, as the browser's list can change between drawing the row and
    // the click, and a reference into it could then dangle.
    const DiscoveredService picked = service;
    connect(row, &QPushButton::clicked, this, [this, picked] {
        // The callback runs while the dialog is still open. accept() then hides the dialog, which
        // stops the browser through hideEvent().
        m_onPick(picked);
        accept();
    });
    return row;
}
