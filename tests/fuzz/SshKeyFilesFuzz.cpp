// libFuzzer target: a private-key file for SSH key login (SshKeyFile::inspect),
// whose path the operator types and whose bytes anyone with the account can
// change. Whatever it holds, the reader says what the key is or, in a
// sentence, what the file is instead. The seeds are keys ssh-keygen made, of
// each kind and form, with and without a pass phrase.
#include "FuzzSupport.h"
#include "sftp/SshKeyFile.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const auto facts = SshKeyFile::inspect(bytes);
    if (!facts) {
        check(!facts.error().isEmpty(), "a refused key file without a reason");
        return 0;
    }
    using Kind = SshKeyFile::Kind;
    check(facts->kind >= Kind::unknown && facts->kind <= Kind::securityKey, "a kind of key that does not exist");
    // Only an armoured file is taken for a key.
    check(bytes.trimmed().startsWith("-----BEGIN "), "a key read from a file without its armour");
    return 0;
}
