#pragma once

#include "netservices/bonjour/DiscoveredService.h"

#include <QDialog>

#include <functional>

class BonjourBrowser;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

/// The sheet that lists the SSH servers of the local network while it is
/// shown (a browse of its own, started on show, stopped on hide) and hands
/// the clicked one back: its resolved host name and port, never a name
/// guessed from the service name when resolving worked. Service names are
/// shown as plain text.
class SFTPDiscoveryView final : public QDialog {
    Q_OBJECT
public:
    using Pick = std::function<void(const DiscoveredService& service)>;

    explicit SFTPDiscoveryView(
        Pick onPick, QWidget* parent = nullptr, QString serviceType = QStringLiteral("_ssh._tcp"));
    ~SFTPDiscoveryView() override;

    /// The text a row shows under the name: host, and the port when it is not 22.
    static QString address(const DiscoveredService& service);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();
    QPushButton* makeRow(const DiscoveredService& service);

    Pick m_onPick;
    BonjourBrowser* m_browser;
    QLabel* m_error;
    QProgressBar* m_headerSpinner;
    QLabel* m_empty;
    QVBoxLayout* m_rowsLayout;
    QList<QPushButton*> m_rows;
    QPushButton* m_cancel;
};
