#pragma once

#include "sftp/KnownHosts.h"
#include "support/SshdPeer.h"

/// Records the test sshd's host key as accepted, as the operator does after
/// comparing its fingerprint in the SFTP settings.
/// `port` is where the client connects, when a relay stands in front of sshd.
inline void trustPeer(const SshdPeer& sshd, const QString& knownHostsPath = KnownHosts::defaultPath(), quint16 port = 0)
{
    const auto [algorithm, blob] = sshd.publicHostKey();
    KnownHosts(knownHostsPath).record(sshd.host(), port ? port : sshd.port(), {algorithm, blob});
}
