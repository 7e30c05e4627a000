#include "sftp/SshKeyFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <optional>
#include <utility>

namespace {

constexpr QByteArrayView kOpenSshArmour = "-----BEGIN OPENSSH PRIVATE KEY-----";
constexpr QByteArrayView kOpenSshMagic{"openssh-key-v1\0", 15};

// Reads SSH wire strings (a 32-bit big-endian length and that many bytes) off the front.
class WireReader {
public:
    explicit WireReader(QByteArrayView data)
        : m_data(data)
    {
    }
    std::optional<QByteArrayView> string()
    {
        const auto length = number();
        if (!length || *length > quint64(m_data.size()))
            return std::nullopt;
        const QByteArrayView out = m_data.first(qsizetype(*length));
        m_data = m_data.sliced(qsizetype(*length));
        return out;
    }
    std::optional<quint32> number()
    {
        if (m_data.size() < 4)
            return std::nullopt;
        const auto* p = reinterpret_cast<const uchar*>(m_data.data());
        m_data = m_data.sliced(4);
        return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
    }
    bool skip(QByteArrayView prefix)
    {
        if (!m_data.startsWith(prefix))
            return false;
        m_data = m_data.sliced(prefix.size());
        return true;
    }

private:
    QByteArrayView m_data;
};

SshKeyFile::Kind kindOfKeyType(QByteArrayView type)
{
    using Kind = SshKeyFile::Kind;
    if (type == "ssh-ed25519")
        return Kind::ed25519;
    if (type.startsWith("ecdsa-sha2-"))
        return Kind::ecdsa;
    if (type == "ssh-rsa")
        return Kind::rsa;
    if (type == "ssh-dss")
        return Kind::dsa;
    if (type.startsWith("sk-"))
        return Kind::securityKey;
    return Kind::unknown;
}

// The base64 text between an armour's first line and its "-----END" line, header lines left out.
std::optional<QByteArray> armouredBody(const QByteArray& text, qsizetype after)
{
    const qsizetype end = text.indexOf("-----END", after);
    if (end < 0)
        return std::nullopt;
    QByteArray base64;
    for (const QByteArray& line : text.mid(after, end - after).split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.contains(':')) // "Proc-Type: …", "DEK-Info: …"
            base64 += trimmed;
    }
    auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}

std::expected<SshKeyFile::Facts, QString> openSshFacts(const QByteArray& text, qsizetype after)
{
    const auto damaged = std::unexpected(QStringLiteral("is not a whole OpenSSH private key (it is damaged)"));
    const auto body = armouredBody(text, after);
    if (!body)
        return damaged;
    WireReader reader(*body);
    if (!reader.skip(kOpenSshMagic))
        return damaged;
    const auto cipher = reader.string();
    const auto kdf = reader.string();
    const auto kdfOptions = reader.string();
    const auto keys = reader.number();
    if (!cipher || !kdf || !kdfOptions || !keys || *keys < 1)
        return damaged;
    const auto publicKey = reader.string();
    if (!publicKey)
        return damaged;
    const auto type = WireReader(*publicKey).string();
    if (!type)
        return damaged;
    return SshKeyFile::Facts{kindOfKeyType(*type), *cipher != "none"};
}

// The algorithm of an unencrypted PKCS#8 key, by its object identifier near the start of the DER.
SshKeyFile::Kind pkcs8Kind(const QByteArray& der)
{
    const QByteArray head = der.left(64);
    if (head.contains(QByteArrayView("\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x01\x01", 11)))
        return SshKeyFile::Kind::rsa;
    if (head.contains(QByteArrayView("\x06\x07\x2A\x86\x48\xCE\x3D\x02\x01", 9)))
        return SshKeyFile::Kind::ecdsa;
    if (head.contains(QByteArrayView("\x06\x03\x2B\x65\x70", 5)))
        return SshKeyFile::Kind::ed25519;
    if (head.contains(QByteArrayView("\x06\x07\x2A\x86\x48\xCE\x38\x04\x01", 9)))
        return SshKeyFile::Kind::dsa;
    return SshKeyFile::Kind::unknown;
}

} // namespace

std::expected<SshKeyFile::Facts, QString> SshKeyFile::inspect(const QByteArray& bytes)
{
    const QByteArray text = bytes.trimmed();
    if (text.isEmpty())
        return std::unexpected(QStringLiteral("is empty"));
    if (text.startsWith(kOpenSshArmour))
        return openSshFacts(text, kOpenSshArmour.size());
    struct Pem {
        QByteArrayView armour;
        Kind kind;
        bool encrypted;
    };
    static constexpr Pem pems[] = {
        {"-----BEGIN RSA PRIVATE KEY-----", Kind::rsa, false},
        {"-----BEGIN EC PRIVATE KEY-----", Kind::ecdsa, false},
        {"-----BEGIN DSA PRIVATE KEY-----", Kind::dsa, false},
        {"-----BEGIN PRIVATE KEY-----", Kind::unknown, false},
        {"-----BEGIN ENCRYPTED PRIVATE KEY-----", Kind::unknown, true},
    };
    for (const Pem& pem : pems) {
        if (!text.startsWith(pem.armour))
            continue;
        const auto body = armouredBody(text, pem.armour.size());
        if (!body || body->isEmpty())
            return std::unexpected(QStringLiteral("is not a whole PEM private key (it is damaged)"));
        Facts facts{pem.kind, pem.encrypted};
        // The older PEM forms say in a header line that they are encrypted.
        if (text.contains("Proc-Type: 4,ENCRYPTED"))
            facts.encrypted = true;
        if (pem.armour == "-----BEGIN PRIVATE KEY-----")
            facts.kind = pkcs8Kind(*body);
        return facts;
    }
    if (text.startsWith("ssh-") || text.startsWith("ecdsa-") || text.startsWith("sk-")
        || text.startsWith("---- BEGIN SSH2 PUBLIC KEY"))
        return std::unexpected(QStringLiteral("is a public key: choose the private key (the file without .pub)"));
    if (text.startsWith("PuTTY-User-Key-File-"))
        return std::unexpected(QStringLiteral(
            "is a PuTTY key: convert it to an OpenSSH key first (puttygen KEY -O private-openssh -o NEWKEY)"));
    return std::unexpected(QStringLiteral("is not a private key file"));
}

QString SshKeyFile::expandedPath(const QString& path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

std::expected<SshKeyFile, QString> SshKeyFile::read(const QString& path)
{
    const auto said
        = [&](const QString& what) { return std::unexpected(QStringLiteral("the key file %1 %2").arg(path, what)); };
    if (path.trimmed().isEmpty())
        return std::unexpected(QStringLiteral("no private key file is set: enter its path in the SFTP settings"));
    const QString expanded = expandedPath(path);
    if (QFileInfo(expanded).isDir())
        return said(QStringLiteral("is a folder"));
    QFile file(expanded);
    if (!file.open(QIODevice::ReadOnly))
        return said(QStringLiteral("cannot be read: ") + file.errorString());
    QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        wipe(bytes);
        return said(QStringLiteral("cannot be read: ") + file.errorString());
    }
    if (bytes.size() > maxBytes) {
        wipe(bytes);
        return said(QStringLiteral("is too large to be a key file"));
    }
    auto facts = inspect(bytes);
    if (!facts) {
        wipe(bytes);
        return said(facts.error());
    }
    return SshKeyFile(path, std::move(bytes), *facts);
}

SshKeyFile::SshKeyFile(QString path, QByteArray bytes, Facts facts)
    : m_path(std::move(path))
    , m_bytes(std::move(bytes))
    , m_facts(facts)
{
}

SshKeyFile::SshKeyFile(SshKeyFile&& other) noexcept
    : m_path(std::move(other.m_path))
    , m_bytes(std::exchange(other.m_bytes, QByteArray()))
    , m_facts(other.m_facts)
{
}

SshKeyFile::~SshKeyFile()
{
    wipe(m_bytes);
}

void wipe(QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    // data() would first copy bytes another array shares: the key's bytes are never shared.
    explicit_bzero(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}
