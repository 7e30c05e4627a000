#pragma once

#include "foundation/async/CoTask.h"
#include "sftp/SFTPConfiguration.h"

#include <QWidget>

#include <functional>

class QAbstractButton;
class QDialog;
class QLabel;
class SFTPSettingsSummaryRow;

/// A small screen that shows how the SFTP manager is used: the stored
/// settings as a summary row, a sheet for the settings, and an upload of a
/// small test file with its result line. It only reads the stored settings;
/// nothing here writes them.
class SFTPExampleContentView final : public QWidget {
    Q_OBJECT
public:
    /// The settings with their secrets, once the secret store has answered.
    using ConfigSource = std::function<QFuture<SFTPConfiguration>()>;
    /// Makes the content of the settings sheet.
    using SettingsFactory = std::function<QWidget*(QWidget* parent)>;

    /// `config` is read each time it is needed; the stored configuration unless replaced.
    explicit SFTPExampleContentView(ConfigSource config = {}, SettingsFactory settings = {}, QWidget* parent = nullptr);
    ~SFTPExampleContentView() override;

    /// "Ready" until a test upload has ended.
    QString statusText() const;

    void showSettings();

signals:
    void statusChanged(const QString& status);

private:
    Co::Task<> uploadTestFile();
    void setStatus(const QString& status);
    void readSummary();

    ConfigSource m_config;
    SFTPConfiguration m_shown; // as last read, for the summary and the sheet
    SettingsFactory m_settingsFactory;
    QString m_status;
    QLabel* m_statusLabel;
    SFTPSettingsSummaryRow* m_summary;
    QAbstractButton* m_summaryButton;
    QAbstractButton* m_uploadButton;
    QAbstractButton* m_settingsButton;
    QDialog* m_sheet = nullptr;
    Co::Scope m_scope;
};
