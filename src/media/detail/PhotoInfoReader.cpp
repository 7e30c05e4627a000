/*
 * Gathers what is known of one photo file into a single record for display. fromPhotoFile takes
 * name, size and type from the file system, dimensions from the image header and the date from
 * EXIF, then asks plistInfo for the sidecar's rows. plistInfo checks the sidecar's size and
 * declarations before decoding it, and passes its text values to compositeRows and colorRows,
 * which pick out known keys and label them. A source that is missing or malformed leaves its part
 * of the record empty and does not stop the rest.
 */
#include "media/detail/PhotoInfoReader.h"

#include "foundation/PropertyList.h"
#include "foundation/SidecarKeys.h"
#include "media/exif/ExifReader.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QVariantMap>

namespace PhotoInfoReader {
namespace {

/// An XML sidecar with declarations of its own could expand entities without
/// bound; a real sidecar only names the standard public DTD.
bool declaresItsOwnTypes(const QByteArray& bytes)
{
    // A binary property list has no DTD, and its data could contain the markup searched for below
    // by chance.
    if (bytes.startsWith("bplist"))
        return false;
    if (bytes.contains("<!ENTITY") || bytes.contains("<!entity"))
        return true;
    const qsizetype doctype = bytes.indexOf("<!DOCTYPE");
    if (doctype < 0)
        return false;
    const qsizetype end = bytes.indexOf('>', doctype);
    const qsizetype subset = bytes.indexOf('[', doctype);
    // A bracket before the first '>' opens an internal subset: in '<!DOCTYPE plist [<!ELEMENT a
    // ANY>]>' it comes first, so the result is true. In '<!DOCTYPE plist PUBLIC "...">' the '>'
    // comes first, and brackets later in the document do not count. A declaration that is never
    // closed counts as soon as a bracket follows it.
    return subset >= 0 && (end < 0 || subset < end);
}

QMap<QString, QString> texts(const QVariantMap& map)
{
    QMap<QString, QString> out;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (it.value().typeId() == QMetaType::QString)
            out.insert(it.key(), it.value().toString());
    return out;
}

/// A dictionary whose values are all texts, or none.
std::optional<QMap<QString, QString>> allTexts(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    QMap<QString, QString> out = texts(map);
    // texts drops values that are not strings, so a smaller result means there was at least one:
    // three entries with one number among them give 2 against 3, and none is returned.
    if (out.size() != map.size())
        return std::nullopt;
    return out;
}

// Adds nothing for a value that is missing, empty or not a string. A comma in the text selects the
// plural label: "A1,B2" is shown under "Codes", "A1" under "Code".
void addText(Rows& rows, const QVariantMap& root, const QString& key, const QString& one, const QString& several)
{
    const QVariant value = root.value(key);
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
        return;
    const QString text = value.toString();
    rows.emplace_back(text.contains(QLatin1Char(',')) ? several : one, text);
}

} // namespace

SidecarRows plistInfo(const QString& sidecarPath)
{
    QFile file(sidecarPath);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxSidecarBytes)
        return {};
    // Asks for one byte over the limit, so a file that grew after the size check is noticed and
    // refused instead of being cut short.
    const QByteArray bytes = file.read(kMaxSidecarBytes + 1);
    if (bytes.size() > kMaxSidecarBytes || declaresItsOwnTypes(bytes))
        return {};
    const auto decoded = PropertyList::decode(bytes);
    if (!decoded || decoded->typeId() != QMetaType::QVariantMap)
        return {};
    const QVariantMap root = decoded->toMap();

    SidecarRows rows;
    addText(rows.extraRows, root, SidecarKeys::email, QStringLiteral("Email"), QStringLiteral("Emails"));
    addText(rows.extraRows, root, SidecarKeys::code, QStringLiteral("Code"), QStringLiteral("Codes"));
    addText(rows.extraRows, root, SidecarKeys::account, QStringLiteral("Account"), QStringLiteral("Account"));
    addText(rows.extraRows, root, SidecarKeys::locationId, QStringLiteral("Location"), QStringLiteral("Location"));

    // Colour rows come only from the nested dictionary, and all its settings must be texts or none
    // is shown; the compositing fields tolerate other types, which are just skipped.
    const QVariant nested = root.value(SidecarKeys::compositeMetaData);
    if (nested.typeId() == QMetaType::QVariantMap) {
        const QVariantMap composite = nested.toMap();
        rows.compositeRows = compositeRows(texts(composite));
        if (const auto colors = allTexts(composite.value(SidecarKeys::colorSettings)))
            rows.colorRows = colorRows(*colors);
    } else {
        // Older sidecars keep the compositing fields at the top level.
        rows.compositeRows = compositeRows(texts(root));
    }
    return rows;
}

Rows compositeRows(const QMap<QString, QString>& values)
{
    const QString subfolder = values.value(QStringLiteral("template_subfolder"));
    if (subfolder.isEmpty())
        return {};
    Rows rows;
    const auto title = values.constFind(QStringLiteral("template_title"));
    // The subfolder stands in only when the title key is absent; an empty title is shown as it is.
    rows.emplace_back(QStringLiteral("Template"), title != values.cend() ? *title : subfolder);
    static const std::pair<const char*, const char*> kAdjustments[]
        = {{"adjustment_scale", "Scale"}, {"adjustment_offsetX", "Offset X"}, {"adjustment_offsetY", "Offset Y"}};
    for (const auto& [key, label] : kAdjustments)
        if (const auto it = values.constFind(QLatin1String(key)); it != values.cend())
            rows.emplace_back(QLatin1String(label), *it);
    return rows;
}

Rows colorRows(const QMap<QString, QString>& values)
{
    // Rows follow this array, not the map, which would sort the keys alphabetically.
    static const std::pair<const char*, const char*> kColors[] = {{"autoEnhance", "Auto Enhance"},
        {"subjectOnly", "Subject Only"}, {"brightness", "Brightness"}, {"contrast", "Contrast"},
        {"saturation", "Saturation"}, {"warmth", "Warmth"}, {"shadows", "Shadows"}, {"highlights", "Highlights"}};
    Rows rows;
    for (const auto& [key, label] : kColors)
        if (const auto it = values.constFind(QLatin1String(key)); it != values.cend())
            rows.emplace_back(QLatin1String(label), *it);
    return rows;
}

UnifiedPhotoInfo fromPhotoFile(const QString& path)
{
    const QFileInfo file(path);
    UnifiedPhotoInfo info;
    // Set before the file check, so a missing file still gives a record with a name.
    info.title = file.fileName();
    if (!file.isFile())
        return info;
    info.fileSize = file.size();
    info.fileType = file.suffix().toUpper();

    QImageReader reader(path);
    QSize size = reader.size();
    if (size.isValid()) {
        // The header's size is as stored; a quarter turn shows it the other way round.
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            size.transpose();
        info.dimensions = size;
    }
    if (const auto exif = ExifReader::read(path); exif && exif->taken)
        info.capturedDate = *exif->taken;
    else if (const QDateTime born = file.birthTime(); born.isValid())
        info.capturedDate = born;

    // The suffix is added to the whole name: "a.jpg" has its sidecar at "a.jpg.plist".
    SidecarRows rows = plistInfo(path + QStringLiteral(".plist"));
    info.extraRows = std::move(rows.extraRows);
    info.compositeRows = std::move(rows.compositeRows);
    info.colorRows = std::move(rows.colorRows);
    return info;
}

} // namespace PhotoInfoReader
