// libFuzzer target: the SSH known-hosts file (KnownHosts::parse), whose
// text is on disk for anyone with the account to change. What reads must
// write back as the same records, and a record the program agrees to keep
// must write a file that reads. The input is the file's text; its
// first line also names a host to record.
#include "FuzzSupport.h"
#include "sftp/KnownHosts.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray text = fuzz::bytesOf(data, size);
    auto records = KnownHosts::parse(text);
    if (records) {
        const auto again = KnownHosts::parse(KnownHosts::format(*records));
        check(again && *again == *records, "known hosts do not read back as they were written");
        for (const auto& [where, key] : *records)
            check(!key.data.isEmpty() && KnownHosts::fingerprint(key).startsWith(QStringLiteral("SHA256:")),
                "a recorded key without its fingerprint");
    } else {
        check(records.error() >= 1 && records.error() <= text.count('\n') + 1, "a damaged line that is not there");
    }

    // The operator accepts the key of a server named as the settings hold it.
    const QString host = QString::fromUtf8(text.left(text.indexOf('\n')));
    const KnownHosts::Key key{QStringLiteral("ssh-ed25519"), text.isEmpty() ? QByteArray("k") : text};
    if (KnownHosts::unrecordable(host, key))
        return 0; // refused by record()
    KnownHosts::Records recorded = records.value_or(KnownHosts::Records());
    recorded[{host, 22}] = key;
    const auto reread = KnownHosts::parse(KnownHosts::format(recorded));
    check(reread && *reread == recorded, "a recorded host makes the file unreadable");
    return 0;
}
