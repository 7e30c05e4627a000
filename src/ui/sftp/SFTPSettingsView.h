#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QToolButton;
class QVBoxLayout;
class SFTPDiscoveryView;
class SFTPSettingsViewModel;

/// The SFTP settings page: server, authentication and transfer options
/// (each change stored at once, the secrets in the secret store), the
/// connection test and a test upload with their log, the SSH-server scan,
/// and forgetting a changed host key on purpose.
class SFTPSettingsView final : public QWidget {
    Q_OBJECT
public:
    /// Asks for the file of a test upload; none when cancelled.
    using PickFile = std::function<std::optional<QString>(QWidget* parent)>;

    explicit SFTPSettingsView(SFTPSettingsViewModel& model, PickFile pickFile = {}, QWidget* parent = nullptr);
    ~SFTPSettingsView() override;

    void showDiscovery();
    void pickAndUpload();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* section(const QString& header, QVBoxLayout*& rows);
    void edit(const std::function<void()>& change);
    void showConfig();
    void showStatus();
    void showLog();
    void askAboutHostKey();

    SFTPSettingsViewModel& m_model;
    PickFile m_pickFile;
    bool m_showing = false;
    QLineEdit* m_host;
    QToolButton* m_scan;
    QLineEdit* m_port;
    QLineEdit* m_user;
    QSpinBox* m_timeout;
    QComboBox* m_method;
    QLabel* m_methodNote;
    QWidget* m_passwordRow;
    QLineEdit* m_password;
    QWidget* m_keyRows;
    QLineEdit* m_keyPath;
    QLineEdit* m_passphrase;
    QLineEdit* m_remotePath;
    QCheckBox* m_createDirs;
    QCheckBox* m_overwrite;
    QPushButton* m_test;
    QPushButton* m_upload;
    QLabel* m_status;
    QLabel* m_hint;
    QLabel* m_saveWarning;
    QPushButton* m_forgetKey;
    QWidget* m_logSection;
    QPushButton* m_clearLog;
    QVBoxLayout* m_logLines;
    QList<QLabel*> m_lines;
    SFTPDiscoveryView* m_discovery = nullptr;
    QMessageBox* m_confirm = nullptr;
    QMessageBox* m_hostKeyPrompt = nullptr;
};

class DefaultsStore;
class SecretStore;

namespace ui {
/// The SFTP settings page over the stored configuration, with its model.
QWidget* makeSFTPSettingsPage(DefaultsStore& defaults, SecretStore& secrets, const QString& knownHostsPath);
/// The same page over `model`, made from the stored record: the page reads
/// its secrets, and the model goes once the page has gone and nothing runs.
QWidget* makeSFTPSettingsPage(SFTPSettingsViewModel* model);
} // namespace ui
