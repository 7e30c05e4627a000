#pragma once

#include "service/LoginQRParser.h"

#include <QObject>

#include <optional>

/// Carries the credentials of the last login URL from the URL handler to the
/// capture workflow, which takes them and clears the holder. GUI thread only.
class DeepLinkManager final : public QObject {
    Q_OBJECT
public:
    static DeepLinkManager& shared();

    const std::optional<LoginQRParser::Credentials>& pendingLogin() const { return m_pendingLogin; }
    /// Every assignment notifies; observers compare values themselves.
    void setPendingLogin(std::optional<LoginQRParser::Credentials> credentials);

signals:
    void pendingLoginChanged();

private:
    DeepLinkManager() = default;
    std::optional<LoginQRParser::Credentials> m_pendingLogin;
};
