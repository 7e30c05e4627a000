#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <expected>
#include <memory>
#include <optional>

class QIODevice;
class QTemporaryFile;

/// The bytes of one HTTP upload: a multipart form with the photo as
/// "imgfile" and its metadata as the XML file "datafile" ("data.xml").
namespace UploadRequest {

using Metadata = QMap<QString, QString>;

/// "Boundary-" and a new upper-case UUID.
QString newBoundary();

/// "multipart/form-data; boundary=" and the boundary.
QByteArray contentType(const QString& boundary);

/// The data.xml document: one element per entry, in code-point order of the
/// keys. Keys that are no XML names are left out and characters XML cannot
/// carry are dropped from the values, so the service always gets a
/// well-formed document.
QByteArray xmlData(const Metadata& metadata);

/// `xmlData` as the "[Upload] XML data:" dump shows it, `SidecarKeys::keypw` as asterisks.
QString xmlDump(const Metadata& metadata);

/// The file name as it stands between the quotes of the part header: a
/// double quote becomes %22. No name with a line break or NUL can be sent.
std::optional<QByteArray> quotedFileName(const QString& fileName);

/// The whole body for a photo's bytes (small bodies and tests).
std::optional<QByteArray> multipartBody(
    const QByteArray& photo, const QString& fileName, const Metadata& metadata, const QString& boundary);

/// Writes the body into `out`, copying the photo from `photo` in chunks so
/// that no more than one chunk of it is held in memory.
std::expected<void, QString> writeMultipartBody(
    QIODevice& out, QIODevice& photo, const QString& fileName, const Metadata& metadata, const QString& boundary);

/// The folder that request bodies are written to while they are sent:
/// private to the user (0700), in the cache folder.
QString bodyFolder();

/// A new empty body file there, readable by the user only, closed, removed
/// when the returned object is destroyed.
std::expected<std::unique_ptr<QTemporaryFile>, QString> newBodyFile();

/// Writes the body for the photo at `photoPath` into the file at `bodyPath`.
/// Touches no object of the caller's: safe on any thread.
std::expected<void, QString> writeBody(
    const QString& bodyPath, const QString& photoPath, const Metadata& metadata, const QString& boundary);

/// A new body file for the photo at `photoPath`, written and open for
/// reading from its start.
std::expected<std::unique_ptr<QTemporaryFile>, QString> writeBodyFile(
    const QString& photoPath, const Metadata& metadata, const QString& boundary);

/// Removes bodies that an earlier run left behind.
void removeLeftoverBodies();

} // namespace UploadRequest
