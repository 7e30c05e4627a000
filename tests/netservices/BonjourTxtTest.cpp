// A service's TXT record as DNS-SD has it read: keys of printable US-ASCII,
// the first of a key given twice. Found by fuzz_bonjour_txt: a key with a
// NUL in it was cut at the NUL and read as another key.
#include "netservices/bonjour/AvahiSession.h"
#include "support/QtPrinters.h"

#include <avahi-common/strlst.h>

#include <gtest/gtest.h>

namespace {

// The record's data as it comes off the network: each string after its length.
QMap<QString, QString> read(std::initializer_list<QByteArray> strings)
{
    QByteArray data;
    for (const QByteArray& string : strings)
        data += char(string.size()) + string;
    AvahiStringList* list = nullptr;
    EXPECT_EQ(avahi_string_list_parse(data.constData(), std::size_t(data.size()), &list), 0);
    const QMap<QString, QString> txt = fromAvahiTxt(list);
    avahi_string_list_free(list);
    return txt;
}

TEST(BonjourTxt, KeysArePrintableAsciiAndTheFirstValueOfAKeyCounts)
{
    const QMap<QString, QString> txt = read({"role=cam", QByteArray("rol\0e=printer", 13), "v=1", "v=2", "=orphan",
        "caf\xc3\xa9=1", "note", "name=Caf\xc3\xa9 Nord"});
    EXPECT_EQ(txt, (QMap<QString, QString>{{"role", "cam"}, {"v", "1"}, {"note", ""}, {"name", "Caf\u00e9 Nord"}}));
}

} // namespace
