// libFuzzer target: property lists in both forms (XML and binary) over
// arbitrary bytes, as the readers of outside files take them: a queued
// photo's sidecar (QueueFolder::readSidecar) and a template set's info.plist
// (TemplateSet::fromPropertyList). Whatever decodes is encoded again in both
// forms, and what encodes must decode.
#include "foundation/PropertyList.h"
#include "service/TemplateSet.h"
#include "upload/QueueFolder.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QTemporaryDir dir;
    static const QString sidecar = dir.filePath(QStringLiteral("ma1.jpg.plist"));
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    if (const auto decoded = PropertyList::decode(bytes)) {
        (void)TemplateSet::fromPropertyList(*decoded);
        for (const auto format : {PropertyList::Format::xml, PropertyList::Format::binary}) {
            if (const auto encoded = PropertyList::encode(*decoded, format);
                encoded && !PropertyList::decode(*encoded)) {
                std::fprintf(stderr, "a property list this program wrote does not read back\n");
                std::abort();
            }
        }
    }
    QFile file(sidecar);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size()) {
        file.close();
        (void)QueueFolder::readSidecar(sidecar);
    }
    return 0;
}
