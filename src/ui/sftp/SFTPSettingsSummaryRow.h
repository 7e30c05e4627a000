#pragma once

#include "sftp/SFTPConfiguration.h"

#include <QWidget>

class QLabel;

/// One line about an SFTP configuration: a drive symbol (green when the
/// configuration is valid, orange otherwise), "user@host:port" or "Not
/// configured" over the remote base path, and a chevron. No action of its own.
class SFTPSettingsSummaryRow final : public QWidget {
    Q_OBJECT
public:
    explicit SFTPSettingsSummaryRow(const SFTPConfiguration& config, QWidget* parent = nullptr);

    void setConfiguration(const SFTPConfiguration& config);
    QString headline() const;
    QString caption() const;

private:
    QLabel* m_symbol;
    QLabel* m_headline;
    QLabel* m_caption;
};
