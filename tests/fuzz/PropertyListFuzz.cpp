// libFuzzer target: property lists in both forms (XML and binary) over
// arbitrary bytes, through every reader of one that comes from outside: a
// queued photo's sidecar (QueueFolder::readSidecarOrWhy), a session photo's
// (SessionSidecar::read, CaptureSessionStore::tagOf and
// waitingCompositeFields), a folder listing's (FolderFileLoader::loadFiles),
// the detail view's (PhotoInfoReader::plistInfo), a template set's
// info.plist (TemplateSet::fromPropertyList), a saved compositing job
// (CompositeJob::fromKeyed) and the documents browser's text of a file
// (DocumentsText::textFor). Whatever decodes is encoded again in both forms
// and must decode; a job read must write back as the same job.
//
// The readers that take a path read a file in memory; those that find a
// sidecar beside a photo read one in a folder on tmpfs.
#include "FuzzSupport.h"
#include "compositing/CompositeJob.h"
#include "documents/DocumentsText.h"
#include "foundation/PropertyList.h"
#include "media/detail/PhotoInfoReader.h"
#include "media/folders/FolderFiles.h"
#include "service/TemplateSet.h"
#include "session/CaptureSessionStore.h"
#include "session/SessionSidecar.h"
#include "upload/QueueFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using fuzz::check;

namespace {

QString memoryFolder()
{
    return QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
}

void readDecoded(const QVariant& decoded)
{
    (void)TemplateSet::fromPropertyList(decoded);
    for (const auto format : {PropertyList::Format::xml, PropertyList::Format::binary}) {
        if (const auto encoded = PropertyList::encode(decoded, format))
            check(PropertyList::decode(*encoded).has_value(), "a property list this program wrote does not read back");
    }
    if (decoded.typeId() != QMetaType::QVariantMap)
        return;
    if (const auto job = CompositeJob::fromKeyed(decoded.toMap())) {
        const auto written = PropertyList::encode(job->keyed(), PropertyList::Format::xml);
        check(written.has_value(), "a job read cannot be written");
        const auto reread = PropertyList::decode(*written);
        check(reread && reread->typeId() == QMetaType::QVariantMap, "a written job is no dictionary");
        const auto again = CompositeJob::fromKeyed(reread->toMap());
        check(again && again->keyed() == job->keyed(), "a saved job does not read back as it was written");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzz::MemoryFile file;
    static const QTemporaryDir folder(memoryFolder() + QStringLiteral("/quorvex-fuzz-XXXXXX"));
    static const QString photo = folder.filePath(QStringLiteral("ma20240101000001.jpg"));
    static const QString sidecar = photo + QStringLiteral(".plist");
    const QByteArray bytes = fuzz::bytesOf(data, size);

    if (const auto decoded = PropertyList::decode(bytes))
        readDecoded(*decoded);

    const QString& path = file.hold(bytes);
    (void)QueueFolder::readSidecarOrWhy(path);
    (void)PhotoInfoReader::plistInfo(path);
    (void)DocumentsText::textFor(bytes);

    static const bool madePhoto = [] {
        QFile jpeg(photo);
        return jpeg.open(QIODevice::WriteOnly) && jpeg.write("\xFF\xD8\xFF\xD9") == 4;
    }();
    check(madePhoto, "the photo beside the sidecar cannot be made");
    QFile plist(sidecar);
    check(plist.open(QIODevice::WriteOnly | QIODevice::Truncate) && plist.write(bytes) == bytes.size(),
        "the sidecar cannot be written");
    plist.close();
    (void)SessionSidecar::read(photo);
    (void)CaptureSessionStore::tagOf(photo);
    (void)CaptureSessionStore::waitingCompositeFields(photo);
    const auto listed = FolderFileLoader::loadFiles(folder.path());
    check(listed.size() == 1, "the folder listing lost the photo");
    return 0;
}
