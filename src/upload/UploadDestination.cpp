#include "upload/UploadDestination.h"

#include "foundation/AppSettings.h"
#include "foundation/Paths.h"

QString folderPrefix(DestinationKind kind)
{
    return kind == DestinationKind::http ? QStringLiteral("forUpload") : QStringLiteral("forSftp");
}

QString donePrefix(DestinationKind kind)
{
    return kind == DestinationKind::http ? QStringLiteral("doneUpload") : QStringLiteral("doneSftp");
}

UploadDestination UploadDestination::fallback(DestinationKind kind)
{
    UploadDestination d;
    d.id = QUuid::createUuid();
    d.displayName = kind == DestinationKind::http ? QStringLiteral("Upload") : QStringLiteral("SFTP");
    d.kind = kind;
    d.queueFolderName = folderPrefix(kind);
    d.doneFolderName = donePrefix(kind);
    if (kind == DestinationKind::http)
        d.http = HTTPConfig{AppSettings::factoryDefaults().uploadURL};
    else
        d.sftp = SFTPConfigBlob{};
    return d;
}

QString UploadDestination::queueFolderURL() const
{
    return Paths::documentsSubfolder(queueFolderName);
}

QString UploadDestination::doneFolderURL() const
{
    return Paths::documentsSubfolder(doneFolderName);
}
