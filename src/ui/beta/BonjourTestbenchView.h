#pragma once

#include "netservices/bonjour/BonjourMultiBrowserController.h"

#include <QWidget>

class BonjourAdvertiserController;
class BonjourEntryRow;
class DefaultsStore;
class LocalNetworkInfo;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

/// The Bonjour testbench: this machine's network, an advertiser of a typed
/// service type, and a listener that browses several types at once,
/// resolves what it finds and knocks on each service's port. Keeps the
/// advertised type, the browsed types and the legend's state in the defaults.
class BonjourTestbenchView final : public QWidget {
    Q_OBJECT
public:
    explicit BonjourTestbenchView(QWidget* parent = nullptr);
    BonjourTestbenchView(DefaultsStore& defaults, LocalNetworkInfo& localNet, QWidget* parent = nullptr);
    ~BonjourTestbenchView() override;

    /// The application came to the front (or left it): advertising torn down meanwhile comes back.
    void applicationStateChanged(Qt::ApplicationState state);

    /// "type value" per row of the per-type status list, in order.
    QStringList statusRows() const;
    QList<QLabel*> statusValueLabels() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* thisDeviceSection();
    QWidget* advertiserSection();
    QWidget* listenerSection();
    QWidget* livenessLegend();
    QWidget* legendRow(
        BonjourMultiBrowserController::Entry::Liveness liveness, const QString& label, const QString& description);
    void applyTheme();
    void updateThisDevice();
    void updateAdvertiser();
    void updateScanControls();
    void updateStatuses();
    void updateEntries();
    void toggleScan();
    void toggleAdvertising();

    DefaultsStore& m_defaults;
    LocalNetworkInfo& m_localNet;
    BonjourAdvertiserController* m_advertiser;
    BonjourMultiBrowserController* m_multi;

    QPushButton* m_refresh = nullptr;
    QLabel* m_net = nullptr;
    QLabel* m_wifi = nullptr;
    QLabel* m_wifiHint = nullptr;
    QLabel* m_ipv4 = nullptr;
    QLabel* m_ipv6 = nullptr;
    QWidget* m_ipv6Row = nullptr;
    QPushButton* m_allowWifi = nullptr;
    QLabel* m_denial = nullptr;

    QLineEdit* m_advertiseType = nullptr;
    QPushButton* m_advertiseButton = nullptr;
    QLabel* m_advertiserStatus = nullptr;
    QLabel* m_defunctHint = nullptr;

    QPlainTextEdit* m_listenTypes = nullptr;
    QLabel* m_cellular = nullptr;
    QPushButton* m_scan = nullptr;
    QLabel* m_count = nullptr;
    QWidget* m_statusList = nullptr;
    QVBoxLayout* m_statusLayout = nullptr;
    QList<std::pair<QLabel*, QLabel*>> m_statusRows;
    QToolButton* m_legendToggle = nullptr;
    QWidget* m_legendContent = nullptr;
    QLabel* m_servicesEmpty = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QList<BonjourEntryRow*> m_rows;
    /// The theme changed: the cards are made again even when the list did not.
    bool m_restyleRows = false;
};
