#pragma once

#include "sftp/SFTPConfiguration.h"
#include "support/SshdPeer.h"
#include "support/SshdTrust.h"

/// Settings that reach a running test sshd, uploading into its root; its
/// host key is accepted in the program's known-hosts file.
inline SFTPConfiguration peerConfiguration(const SshdPeer& sshd)
{
    trustPeer(sshd);
    SFTPConfiguration config;
    config.host = QStringLiteral("127.0.0.1");
    config.port = sshd.port();
    config.username = SshdPeer::user();
    config.password = SshdPeer::password();
    config.remoteBasePath = sshd.root();
    config.connectionTimeoutSeconds = 10;
    return config;
}
