#pragma once

#include "foundation/UnifiedPhotoInfo.h"

#include <QMap>
#include <QString>

#include <vector>

/// Builds the detail view's record of a photo file: what the file, its EXIF
/// and its sidecar ("<whole file name>.plist") say. Reads only, logs nothing;
/// any thread.
namespace PhotoInfoReader {

using Rows = std::vector<UnifiedPhotoInfo::Row>;

struct SidecarRows {
    Rows extraRows;
    Rows compositeRows;
    Rows colorRows;
};

/// Sidecars larger than this are not read: they come from outside at times.
inline constexpr qint64 kMaxSidecarBytes = 1024 * 1024;

/// The customer, composite and colour rows of a sidecar; three empty lists
/// for a file that is missing, too large, no property list, carries a DTD
/// subset or entity declarations, or whose root is no dictionary. The access
/// value stored beside the customer data never becomes a row.
SidecarRows plistInfo(const QString& sidecarPath);

/// Template, scale and offsets; empty without a template subfolder.
Rows compositeRows(const QMap<QString, QString>& values);

/// The colour settings present, in the panel's order; empty for no settings.
Rows colorRows(const QMap<QString, QString>& values);

/// Name, upright pixel size, byte size, type, capture date (EXIF, else the
/// file's birth time) and the sidecar's rows. Only the name for a file that
/// cannot be read.
UnifiedPhotoInfo fromPhotoFile(const QString& path);

} // namespace PhotoInfoReader
