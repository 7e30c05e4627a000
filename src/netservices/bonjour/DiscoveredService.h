#pragma once

#include <QMap>
#include <QString>

/// One service instance found by a browse, with what resolving it gave.
struct DiscoveredService {
    /// The instance name as the browse reports it; the record's identity.
    QString id;
    QString serviceType;
    QString domain;
    /// The interface it was seen on; one instance seen on two interfaces is two records.
    int interfaceIndex = -1;
    QMap<QString, QString> txtRecord;
    /// From resolving: the host's real name ("studio.local"), an address and the port.
    QString hostName;
    QString address;
    quint16 port = 0;
    /// False when resolving failed; `hostname()` then falls back to a name derived from the instance name.
    bool resolved = false;

    const QString& name() const { return id; }
    /// The resolved host name; only for an unresolved record the instance name made a DNS label + ".local".
    QString hostname() const;

    bool operator==(const DiscoveredService&) const = default;

    /// An instance name as one DNS label: quotes and apostrophes dropped,
    /// each run of characters other than ASCII letters and digits one "-",
    /// no "-" at either end.
    static QString bonjourDNSName(const QString& name);
};
