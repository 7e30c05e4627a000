// Session photos handed to the upload destinations.
#include "workflow/CaptureWorkflow.h"

#include "foundation/PropertyList.h"
#include "upload/DestinationRegistry.h"
#include "upload/PublishingService.h"

#include <QFile>

std::vector<CapturedPhoto> CaptureWorkflow::handOff(const HandOffRequest& request)
{
    const DestinationRegistry& registry = m_deps.destinations ? *m_deps.destinations : DestinationRegistry::shared();
    std::vector<CapturedPhoto> notTaken;
    for (const CapturedPhoto& photo : request.photos) {
        const QString sidecar = CaptureSessionStore::sidecarPath(photo.fileURL);
        QMap<QString, QString> metadata;
        const auto stored = PropertyList::readFile(sidecar);
        if (stored && stored->typeId() == QMetaType::QVariantMap) {
            const QVariantMap map = stored->toMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                if (it.value().typeId() == QMetaType::QString)
                    metadata.insert(it.key(), it.value().toString());
            }
        } else {
            metadata = {{QStringLiteral("code"), request.code}, {QStringLiteral("account"), request.account},
                {QStringLiteral("locationid"), request.location}};
            if (!request.email.isEmpty())
                metadata.insert(QStringLiteral("email"), request.email);
        }
        if (request.decided) {
            metadata.insert(QStringLiteral("code"), request.decided->first);
            if (!request.decided->second.isEmpty())
                metadata.insert(QStringLiteral("email"), request.decided->second);
        }
        if (PublishingService::publish(photo.fileURL, metadata, registry).isEmpty()) {
            notTaken.push_back(photo);
            continue;
        }
        QFile::remove(photo.fileURL);
        QFile::remove(sidecar);
    }
    return notTaken;
}
