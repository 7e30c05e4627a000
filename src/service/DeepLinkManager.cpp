/*
 * Keeps one shared pending login, stored before the signal so that receivers read the new value.
 */
#include "service/DeepLinkManager.h"

DeepLinkManager& DeepLinkManager::shared()
{
    static DeepLinkManager manager;
    return manager;
}

void DeepLinkManager::setPendingLogin(std::optional<LoginQRParser::Credentials> credentials)
{
    m_pendingLogin = std::move(credentials);
    emit pendingLoginChanged();
}
