#pragma once

#include "upload/UploadDestination.h"

#include <QList>
#include <QObject>

/// The ordered list of upload destinations.
class DestinationRegistry final : public QObject {
    Q_OBJECT
public:
    static DestinationRegistry& shared();

    const QList<UploadDestination>& destinations() const { return m_destinations; }
    void setDestinations(QList<UploadDestination> destinations);

    /// The first destination of the kind, else the kind's fallback.
    UploadDestination primaryHTTP() const;
    UploadDestination primarySFTP() const;

signals:
    void destinationsChanged();

private:
    DestinationRegistry() = default;
    UploadDestination primary(DestinationKind kind) const;

    QList<UploadDestination> m_destinations;
};
