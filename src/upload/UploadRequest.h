#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QMap>
#include <QString>

#include <expected>
#include <optional>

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

/// The photo as it stood when the queue checked it: the same file (device
/// and inode) of the same size, written and changed at the same moments. A
/// photo that differs in any of these is not the one that was checked.
struct PhotoIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    friend bool operator==(const PhotoIdentity&, const PhotoIdentity&) = default;
};

/// The identity of the file at `path`, not following a link; none when it
/// cannot be read.
std::optional<PhotoIdentity> identityOf(const QString& path);

/// What an upload sends for one photo: the multipart head and tail, made in
/// memory, around the photo's own bytes, read from the photo file as they
/// are sent (no copy of the photo is written anywhere).
struct PhotoBody {
    QString photoPath;
    PhotoIdentity photo;
    QByteArray head;
    QByteArray tail;
    qint64 size() const { return head.size() + photo.size + tail.size(); }
};

/// The body for the photo at `path` as it is now. Touches no object of the
/// caller's: safe on any thread.
std::expected<PhotoBody, QString> photoBody(const QString& path, const Metadata& metadata, const QString& boundary);

/// Reads a `PhotoBody` as one device: the head, the photo's bytes from the
/// photo file, the tail. It opens only the photo that was checked, and
/// gives no byte of the tail unless the photo, once all its bytes were read,
/// is still that one: a photo replaced or written to while it is sent fails
/// the read, so the service never receives it whole and torn.
class BodyReader final : public QIODevice {
public:
    explicit BodyReader(PhotoBody body, QObject* parent = nullptr);
    ~BodyReader() override;

    /// ReadOnly only; false (and why in `errorString`) when the photo is
    /// not the one that was checked.
    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_body.size(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    /// The photo is still the one checked, in its file and at its path.
    bool photoUnchanged();

    PhotoBody m_body;
    int m_photo = -1;
};

/// Removes the body files an older version wrote into the cache folder and
/// left behind when it was killed; nothing writes them now.
void removeLeftoverBodies();

} // namespace UploadRequest
