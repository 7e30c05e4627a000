/*
 * Lists, previews, reads and deletes the files of a device through libgphoto2's C calls, and finds
 * the devices to do it on. An address from detection or from a browsed folder goes to open, which
 * looks up the driver and the port, initialises the camera and hands it to a session. The session
 * then owns the camera until its destructor. Small owning structs free the library's lists, files
 * and contexts on every return path, while the raw handles in open are released by hand. Paths and
 * names cross into the library as UTF-8.
 */
#include "media/phones/gphoto2/GPhotoCamera.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>

#include <gphoto2/gphoto2.h>

namespace {

// Files larger than this are not read whole for a thumbnail when the device has no preview.
constexpr qint64 kMaxFileForThumbnail = 40 * 1024 * 1024;

/// A libgphoto2 context that keeps what the driver said of its last failure: the result
/// code alone is often GP_ERROR ("Unspecified error") where the driver named the reason.
struct Context {
    GPContext* context = gp_context_new();
    QString lastError;
    // The library keeps this pointer and hands it back to record, so the object must stay at its
    // address; that is why copying is deleted, which also keeps the context from being released
    // twice.
    Context() { gp_context_set_error_func(context, &Context::record, this); }
    ~Context() { gp_context_unref(context); }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    /// Before an operation whose failure is to be told.
    void clear() { lastError.clear(); }
    /// The driver's words for the failure of the operation since clear(), else the code's text.
    QString failure(int code) const
    {
        // The two codes for a device in use win over the driver's words, because errorText tells
        // the operator what to do about them.
        return lastError.isEmpty() || code == GP_ERROR_IO_USB_CLAIM || code == GP_ERROR_IO_LOCK
            ? GPhotoCamera::errorText(code)
            : lastError;
    }

private:
    // Static because the library takes a plain C function; the object comes back through data. A
    // later message replaces an earlier one, and a null text counts as empty.
    static void record(GPContext*, const char* text, void* data)
    {
        static_cast<Context*>(data)->lastError = QString::fromUtf8(text ? text : "").trimmed();
    }
};

struct List {
    CameraList* list = nullptr;
    List() { gp_list_new(&list); }
    ~List() { gp_list_free(list); }
    // Copies the names and values out, since the library's pointers belong to the list and end
    // with it. A null becomes an empty string, so the pairs keep the list's count and order.
    std::vector<std::pair<QString, QString>> entries() const
    {
        std::vector<std::pair<QString, QString>> result;
        const int count = gp_list_count(list);
        for (int i = 0; i < count; ++i) {
            const char* name = nullptr;
            const char* value = nullptr;
            gp_list_get_name(list, i, &name);
            gp_list_get_value(list, i, &value);
            result.emplace_back(QString::fromUtf8(name ? name : ""), QString::fromUtf8(value ? value : ""));
        }
        return result;
    }
};

struct File {
    CameraFile* file = nullptr;
    File() { gp_file_new(&file); }
    ~File() { gp_file_unref(file); }
    // A deep copy, because the data belongs to the CameraFile and goes when this struct does.
    // Empty on failure as well as for a file without data.
    QByteArray bytes() const
    {
        const char* data = nullptr;
        unsigned long size = 0;
        if (gp_file_get_data_and_size(file, &data, &size) < GP_OK || !data)
            return {};
        return QByteArray(data, qsizetype(size));
    }
};

// Keeps the root from doubling its slash: "/" and "DCIM" give "/DCIM", while "/DCIM" and "100"
// give "/DCIM/100".
QString joined(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// Decodes an image to fit a square of maxSide, never enlarging it: 4000 x 3000 with a maxSide of
// 200 becomes 200 x 150. The size is asked for before decoding, so the reader can scale as it
// reads. The stored orientation may then turn the picture to 150 x 200, which still fits the
// square. Bytes that are no readable image give a null image.
QImage scaled(QByteArray bytes, int maxSide)
{
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > maxSide || size.height() > maxSide))
        reader.setScaledSize(size.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    // Catches images whose size the reader could not tell before decoding them.
    if (!image.isNull() && (image.width() > maxSide || image.height() > maxSide))
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// Zeros and an empty serial stand for a device whose identity is not known.
struct UsbIds {
    int vendor = 0;
    int product = 0;
    QString serial;
};

// The USB vendor, product and serial number of "usb:BBB,DDD", read from sysfs.
UsbIds usbIds(const QString& port)
{
    if (!port.startsWith(u"usb:"))
        return {};
    // "usb:001,005" leaves "001,005" and so bus 1, address 5; the leading zeros do not matter
    // because the comparison below is between numbers.
    const QStringList parts = port.mid(4).split(u',');
    if (parts.size() != 2)
        return {};
    const int bus = parts[0].toInt();
    const int address = parts[1].toInt();
    const QDir devices(QStringLiteral("/sys/bus/usb/devices"));
    for (const QString& entry : devices.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // An attribute that cannot be opened reads as empty and so as 0, which lets entries
        // without a bus or device number fall through the comparison.
        auto read = [&](const char* field) {
            QFile file(devices.filePath(entry) + u'/' + QLatin1StringView(field));
            return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).trimmed() : QString();
        };
        // Sysfs writes the bus and device numbers in decimal but the vendor and product in
        // hexadecimal, hence base 16: "0010" is 16.
        if (read("busnum").toInt() == bus && read("devnum").toInt() == address)
            return {read("idVendor").toInt(nullptr, 16), read("idProduct").toInt(nullptr, 16), read("serial")};
    }
    return {};
}

// Takes over the one reference to a camera that is already initialised. All calls share that
// camera and m_context, so they must not overlap.
class GPhotoSession final : public PhoneCamera {
public:
    explicit GPhotoSession(Camera* camera)
        : m_camera(camera)
    {
    }
    ~GPhotoSession() override
    {
        // The connection is closed while the camera and the context both still exist; m_context is
        // destroyed only after this body has run.
        gp_camera_exit(m_camera, m_context.context);
        gp_camera_unref(m_camera);
    }

    std::expected<std::vector<PhoneFile>, QString> listFiles() override
    {
        std::vector<PhoneFile> files;
        // A failure in one folder fails the whole listing, and the files gathered so far are
        // dropped.
        if (auto walked = walk(QStringLiteral("/"), files, 0); !walked)
            return std::unexpected(walked.error());
        return files;
    }

    std::expected<QImage, QString> thumbnail(const PhoneFile& file, int maxSide) override
    {
        File preview;
        const QByteArray folder = file.folder.toUtf8();
        const QByteArray name = file.name.toUtf8();
        // A preview that is refused or cannot be decoded is not an error yet: the file itself is
        // tried next.
        if (gp_camera_file_get(
                m_camera, folder.constData(), name.constData(), GP_FILE_TYPE_PREVIEW, preview.file, m_context.context)
            >= GP_OK) {
            const QImage image = scaled(preview.bytes(), maxSide);
            if (!image.isNull())
                return image;
        }
        // Spares the transfer when the listed size already tells. A size the device never gave is
        // 0 and passes, so the pieces are counted again below.
        if (file.size > kMaxFileForThumbnail)
            return std::unexpected(QStringLiteral("No preview"));
        QByteArray bytes;
        auto read = readTo(file, [&](QByteArrayView piece) -> std::expected<void, QString> {
            // Tested before appending, so the buffer never grows past 41943040 bytes, whatever
            // size was listed.
            if (bytes.size() + piece.size() > kMaxFileForThumbnail)
                return std::unexpected(QStringLiteral("No preview"));
            bytes.append(piece);
            return {};
        });
        if (!read)
            return std::unexpected(read.error());
        const QImage image = scaled(bytes, maxSide);
        if (image.isNull())
            return std::unexpected(QStringLiteral("No preview"));
        return image;
    }

    std::expected<void, QString> readTo(const PhoneFile& file, const Sink& sink) override
    {
        // The driver hands each piece to the handler as it arrives: nothing is held whole.
        struct Stream {
            const Sink* sink;
            QString error;
        } stream{&sink, {}};
        // The target keeps a pointer to stream, a local of this call, so it must be released
        // before the call returns.
        CameraFileHandler handler{};
        handler.size = [](void*, uint64_t* size) {
            *size = 0;
            return int(GP_OK);
        };
        // The target only takes data in; there is nothing to read back from it.
        handler.read = [](void*, unsigned char*, uint64_t*) { return int(GP_ERROR_NOT_SUPPORTED); };
        handler.write = [](void* priv, unsigned char* data, uint64_t* length) {
            auto* into = static_cast<Stream*>(priv);
            // Some drivers go on after a failed piece: the first error stands.
            if (!into->error.isEmpty())
                return int(GP_ERROR_IO_WRITE);
            // The view borrows the driver's buffer for this one call; a sink that wants the bytes
            // later must copy them.
            if (auto taken = (*into->sink)(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(*length)));
                !taken) {
                into->error = taken.error();
                return int(GP_ERROR_IO_WRITE);
            }
            return int(GP_OK);
        };
        CameraFile* target = nullptr;
        if (const int made = gp_file_new_from_handler(&target, &handler, &stream); made < GP_OK)
            return std::unexpected(GPhotoCamera::errorText(made));
        const QByteArray folder = file.folder.toUtf8();
        const QByteArray name = file.name.toUtf8();
        const int result = gp_camera_file_get(
            m_camera, folder.constData(), name.constData(), GP_FILE_TYPE_NORMAL, target, m_context.context);
        gp_file_unref(target);
        // Looked at before the result and even when that is GP_OK: the sink's own text says more
        // than a write error, and a driver may go on after a refused piece.
        if (!stream.error.isEmpty())
            return std::unexpected(stream.error);
        if (result < GP_OK)
            return std::unexpected(GPhotoCamera::errorText(result));
        return {};
    }

    std::expected<qint64, QString> readAt(const PhoneFile& file, qint64 offset, char* into, qint64 length) override
    {
        const QByteArray folder = file.folder.toUtf8();
        const QByteArray name = file.name.toUtf8();
        // Goes in as the room in the buffer and comes back as the count read, which may be
        // smaller. A negative length asks for 0 bytes.
        uint64_t size = uint64_t(std::max<qint64>(0, length));
        const int result = gp_camera_file_read(m_camera, folder.constData(), name.constData(), GP_FILE_TYPE_NORMAL,
            uint64_t(offset), into, &size, m_context.context);
        if (result < GP_OK)
            return std::unexpected(GPhotoCamera::errorText(result));
        return qint64(size);
    }

    std::expected<void, QString> remove(const PhoneFile& file) override
    {
        const QByteArray folder = file.folder.toUtf8();
        const QByteArray name = file.name.toUtf8();
        // The context keeps its last message across calls, so without this a failed preview from
        // earlier could be told as the reason for a failed deletion.
        m_context.clear();
        const int result = gp_camera_file_delete(m_camera, folder.constData(), name.constData(), m_context.context);
        if (result < GP_OK)
            return std::unexpected(m_context.failure(result));
        return {};
    }

private:
    // Appends the files of this folder first, then goes into its subfolders. Past the depth limit
    // it returns success, so the rest of the listing still counts: the root is depth 0, and
    // folders at depth 32 are the last ones read.
    std::expected<void, QString> walk(const QString& folder, std::vector<PhoneFile>& files, int depth)
    {
        // A device's tree is shallow; a loop of links in a browsed folder is not followed forever.
        if (depth > 32)
            return {};
        const QByteArray path = folder.toUtf8();
        List names;
        int result = gp_camera_folder_list_files(m_camera, path.constData(), names.list, m_context.context);
        if (result < GP_OK)
            return std::unexpected(GPhotoCamera::errorText(result));
        for (const auto& [name, value] : names.entries()) {
            PhoneFile file;
            file.folder = folder;
            file.name = name;
            CameraFileInfo info{};
            const QByteArray fileName = name.toUtf8();
            // A file whose details are refused is still listed, with no date and zeros for its
            // size and dimensions.
            if (gp_camera_file_get_info(m_camera, path.constData(), fileName.constData(), &info, m_context.context)
                >= GP_OK) {
                // A time of 0 is a device saying it has none.
                if ((info.file.fields & GP_FILE_INFO_MTIME) && info.file.mtime > 0)
                    file.createdAt = QDateTime::fromSecsSinceEpoch(info.file.mtime, Qt::UTC);
                // The fields mask says which values the driver filled in; the others keep the
                // defaults of PhoneFile.
                if (info.file.fields & GP_FILE_INFO_SIZE)
                    file.size = qint64(info.file.size);
                if (info.file.fields & GP_FILE_INFO_WIDTH)
                    file.width = int(info.file.width);
                if (info.file.fields & GP_FILE_INFO_HEIGHT)
                    file.height = int(info.file.height);
            }
            files.push_back(std::move(file));
        }
        List folders;
        result = gp_camera_folder_list_folders(m_camera, path.constData(), folders.list, m_context.context);
        if (result < GP_OK)
            return std::unexpected(GPhotoCamera::errorText(result));
        auto entries = folders.entries();
        // Sorted by name, so the folder order does not depend on the driver.
        std::ranges::sort(entries);
        for (const auto& [name, value] : entries) {
            // The first error ends the walk at every level above.
            if (auto walked = walk(joined(folder, name), files, depth + 1); !walked)
                return walked;
        }
        return {};
    }

    // Released only in the destructor.
    Camera* m_camera;
    Context m_context;
};

} // namespace

namespace GPhotoCamera {

QString errorText(int code)
{
    if (code == GP_ERROR_IO_USB_CLAIM || code == GP_ERROR_IO_LOCK)
        return QStringLiteral(
            "The device is in use by another program, usually the desktop's file manager (gvfs). Unmount the "
            "phone in the file manager, or end gvfs-gphoto2-volume-monitor and gvfs-mtp-volume-monitor, then "
            "select the device again.");
    return QString::fromUtf8(gp_result_as_string(code));
}

// The camera needs its driver and its port set before it is initialised, so both are looked up
// first. The context here serves this call alone; the session makes its own.
std::expected<std::unique_ptr<PhoneCamera>, QString> open(const PhoneDeviceAddress& address)
{
    Context context;
    CameraAbilitiesList* abilitiesList = nullptr;
    gp_abilities_list_new(&abilitiesList);
    int result = gp_abilities_list_load(abilitiesList, context.context);
    const QByteArray model = address.model.toUtf8();
    // A failed load of the driver list is carried on as a negative index, so it ends in the same
    // "No driver" text as an unknown model.
    const int modelIndex = result >= GP_OK ? gp_abilities_list_lookup_model(abilitiesList, model.constData()) : result;
    CameraAbilities abilities{};
    if (modelIndex >= GP_OK)
        result = gp_abilities_list_get_abilities(abilitiesList, modelIndex, &abilities);
    // Can go already: the abilities were copied into the local struct.
    gp_abilities_list_free(abilitiesList);
    if (modelIndex < GP_OK)
        return std::unexpected(QStringLiteral("No driver for ") + address.model);
    if (result < GP_OK)
        return std::unexpected(errorText(result));

    GPPortInfoList* ports = nullptr;
    gp_port_info_list_new(&ports);
    gp_port_info_list_load(ports);
    const QByteArray port = address.port.toUtf8();
    const int portIndex = gp_port_info_list_lookup_path(ports, port.constData());
    GPPortInfo portInfo = nullptr;
    if (portIndex >= GP_OK)
        gp_port_info_list_get_info(ports, portIndex, &portInfo);

    Camera* camera = nullptr;
    gp_camera_new(&camera);
    result = gp_camera_set_abilities(camera, abilities);
    if (result >= GP_OK && portInfo)
        result = gp_camera_set_port_info(camera, portInfo);
    // The port info belongs to this list, so the list is freed only after the camera has taken the
    // port over.
    gp_port_info_list_free(ports);
    // Tested by itself, because without a port the result can still be GP_OK from setting the
    // abilities.
    if (portIndex < GP_OK) {
        gp_camera_unref(camera);
        return std::unexpected(QStringLiteral("The device at ") + address.port + QStringLiteral(" is gone."));
    }
    if (result >= GP_OK)
        result = gp_camera_init(camera, context.context);
    // A device held by another program can show up here; errorText turns that code into advice.
    // The camera has no session to own it yet, so it is released by hand.
    if (result < GP_OK) {
        gp_camera_unref(camera);
        return std::unexpected(errorText(result));
    }
    return std::make_unique<GPhotoSession>(camera);
}

// A failed detection gives an empty list, just as no device does.
std::vector<PhoneDeviceAddress> detect()
{
    Context context;
    List list;
    std::vector<PhoneDeviceAddress> devices;
    if (gp_camera_autodetect(list.list, context.context) < GP_OK)
        return devices;
    for (const auto& [model, port] : list.entries()) {
        // Ports that are not USB, or have no match in sysfs, leave the ids at 0 and the serial
        // empty.
        const UsbIds ids = usbIds(port);
        devices.push_back({.model = model,
            .port = port,
            .name = model,
            .productKind = {},
            .serial = ids.serial,
            .usbVendor = ids.vendor,
            .usbProduct = ids.product});
    }
    return devices;
}

PhoneDeviceAddress folderDevice(
    const QString& folder, const QString& name, const QString& productKind, int usbVendor, int usbProduct)
{
    // The driver is chosen by this exact model name, and the port carries the path: "/tmp/a"
    // becomes "disk:/tmp/a". The result can go to open like a detected device.
    return {.model = QStringLiteral("Directory Browse"),
        .port = QStringLiteral("disk:") + folder,
        .name = name,
        .productKind = productKind,
        .serial = {},
        .usbVendor = usbVendor,
        .usbProduct = usbProduct};
}

} // namespace GPhotoCamera
