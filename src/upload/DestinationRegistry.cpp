#include "upload/DestinationRegistry.h"

DestinationRegistry& DestinationRegistry::shared()
{
    static DestinationRegistry registry;
    return registry;
}

void DestinationRegistry::setDestinations(QList<UploadDestination> destinations)
{
    m_destinations = std::move(destinations);
    emit destinationsChanged();
}

UploadDestination DestinationRegistry::primary(DestinationKind kind) const
{
    for (const UploadDestination& d : m_destinations) {
        if (d.kind == kind)
            return d;
    }
    return UploadDestination::fallback(kind);
}

UploadDestination DestinationRegistry::primaryHTTP() const
{
    return primary(DestinationKind::http);
}

UploadDestination DestinationRegistry::primarySFTP() const
{
    return primary(DestinationKind::sftp);
}
