// libFuzzer target: a Bonjour service's TXT record as it comes off the
// network (the record's data, length-prefixed strings), through Avahi's own
// parser into the browser's reading of it (fromAvahiTxt) and the
// testbench's text of it (txtText). A key that comes twice keeps its first
// value, as DNS-SD has it.
#include "FuzzSupport.h"
#include "netservices/bonjour/AvahiSession.h"
#include "netservices/bonjour/BonjourTestbenchText.h"

#include <avahi-common/strlst.h>

#include <algorithm>

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    AvahiStringList* list = nullptr;
    if (avahi_string_list_parse(data, size, &list) != 0)
        return 0;
    const QMap<QString, QString> txt = fromAvahiTxt(list);
    avahi_string_list_free(list);

    // The strings as the record holds them, first to last: a key of printable
    // US-ASCII, and of a key met twice the first value.
    QMap<QString, QString> first;
    for (std::size_t at = 0; at < size;) {
        const std::size_t length = data[at++];
        const QByteArray entry = fuzz::bytesOf(data + at, std::min(length, size - at));
        at += length;
        const qsizetype equals = entry.indexOf('=');
        const QByteArray key = equals < 0 ? entry : entry.first(equals);
        if (key.isEmpty() || !std::ranges::all_of(key, [](char c) { return c >= 0x20 && c <= 0x7E; }))
            continue;
        if (!first.contains(QString::fromLatin1(key)))
            first.insert(
                QString::fromLatin1(key), equals < 0 ? QString() : QString::fromUtf8(entry.sliced(equals + 1)));
    }
    check(txt == first, "a TXT record read otherwise than its strings say");
    (void)BonjourTestbenchText::txtText(txt);
    return 0;
}
