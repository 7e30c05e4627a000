#pragma once

#include <QFuture>
#include <QString>

/// Two probes that tell whether a host answers; no state between probes.
/// Both start on the calling thread's event loop (the GUI thread) and their
/// futures finish there.
namespace HostReachability {

/// True when a TCP connection becomes ready before it fails or `timeoutSeconds`
/// pass. Logs under "host.reach": a start line, one debug line per socket
/// state and exactly one verdict line. A refused connection fails at once.
QFuture<bool> probeTCP(const QString& host, quint16 port, double timeoutSeconds = 3.0);

/// True when a GET of `path` (a "/" is put in front when missing) answers
/// with a status from 200 to 399; redirects are judged, not followed.
QFuture<bool> probeHTTP(const QString& host, quint16 port, const QString& path = QStringLiteral("/health"),
    double timeoutSeconds = 1.5, const QString& scheme = QStringLiteral("http"));

} // namespace HostReachability
