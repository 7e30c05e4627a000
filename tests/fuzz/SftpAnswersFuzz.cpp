// libFuzzer target: what an SFTP server answers, at the functions of ours
// that take it once libssh2 has framed it: the entries of a folder listing
// (a name and its attributes, which become the listing the screens show)
// and the status codes of refused requests (which become the operator's
// words). The input is a run of answers, each a kind byte and its fields in
// the order the SFTP protocol sends them (big-endian): a listing entry (0)
// is a name's length and bytes, the attribute flags, the size, the
// permissions and the modification time; a status (1) is its code. The
// seeds are answers recorded from OpenSSH's sshd.
#include "FuzzSupport.h"
#include "sftp/NativeSFTPBackend.h"
#include "sftp/SshConnection.h"

using fuzz::check;

namespace {

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size)
        : m_data(data)
        , m_left(size)
    {
    }
    bool empty() const { return m_left == 0; }
    template <typename T>
    bool number(T& out)
    {
        if (m_left < sizeof(T))
            return false;
        out = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            out = T(out << 8 | m_data[i]);
        m_data += sizeof(T);
        m_left -= sizeof(T);
        return true;
    }
    bool bytes(std::uint32_t length, QByteArray& out)
    {
        if (m_left < length)
            return false;
        out = QByteArray(reinterpret_cast<const char*>(m_data), qsizetype(length));
        m_data += length;
        m_left -= length;
        return true;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_left;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader input(data, size);
    while (!input.empty()) {
        std::uint8_t kind = 0;
        input.number(kind);
        if (kind % 2 == 0) {
            std::uint32_t length = 0;
            QByteArray name;
            NativeSFTPBackend::EntryAttributes attributes;
            std::uint32_t flags = 0;
            std::uint32_t permissions = 0;
            std::uint32_t mtime = 0;
            if (!input.number(length) || !input.bytes(length, name) || !input.number(flags)
                || !input.number(attributes.size) || !input.number(permissions) || !input.number(mtime))
                return 0;
            attributes.flags = flags;
            attributes.permissions = permissions;
            attributes.mtime = mtime;
            const SFTPRemoteFile entry = NativeSFTPBackend::remoteFile(name, attributes);
            check(entry.size >= 0, "a listing entry with a negative size");
            check(entry.isDirectory == ((flags & 0x4) && (permissions & 0xF000) == 0x4000),
                "a listing entry taken for a folder by anything but its mode bits");
            check(entry.modified.has_value() == bool(flags & 0x8), "a time the server did not send");
            check(
                !(flags & 0x1) ? entry.size == 0 : entry.size == qint64(std::min<quint64>(attributes.size, INT64_MAX)),
                "a size the server did not send");
            if (QString::fromUtf8(name).toUtf8() == name)
                check(entry.name.toUtf8() == name, "a UTF-8 name changed on its way to the listing");
        } else {
            std::uint32_t code = 0;
            if (!input.number(code))
                return 0;
            const QString words = SshConnection::statusText(code);
            check(!words.isEmpty(), "a server's refusal without words");
            check(!words.contains(QLatin1Char('\n')), "a refusal's words over more than one line");
        }
    }
    return 0;
}
