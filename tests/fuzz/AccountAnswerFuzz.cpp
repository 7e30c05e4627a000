// libFuzzer target: the service's login answer (AccountData) and the error
// answers' field reader (XMLFieldParser) over arbitrary bytes. Seeds in
// account-corpus; tests/fuzz/run-fuzzers adds an answer of elements nested
// deep near the 4 MiB download cap, so time that grows faster than the
// input shows as a timeout.
#include "service/AccountData.h"
#include "service/XMLFieldParser.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    bool complete = false;
    const AccountData account = AccountData::parse(bytes, &complete);
    for (qsizetype i = 1; i < account.templateSets.size(); ++i) {
        if (account.templateSets[i - 1].priority > account.templateSets[i].priority) {
            std::fprintf(stderr, "template sets out of priority order\n");
            std::abort();
        }
    }
    const QMap<QString, QString> fields = XMLFieldParser::parse(QString::fromUtf8(bytes));
    for (const QString& text : fields) {
        if (text.isEmpty() || text != text.trimmed()) {
            std::fprintf(stderr, "a field's text is empty or untrimmed\n");
            std::abort();
        }
    }
    return 0;
}
