/*
 * Checks the texts made for durations, byte counts and dates, and the helper that appends UTF-16
 * text to a byte array as UTF-8. Sizes and dates depend on the process-wide default locale, so
 * those tests set it through a scoped object that puts the old one back; otherwise the language of
 * one test would leak into the next.
 */
#include "foundation/Formatting.h"
#include "foundation/Utf8.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Sets the default QLocale for the life of the object.
class DefaultLocale {
public:
    explicit DefaultLocale(const char* name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
    ~DefaultLocale() { QLocale::setDefault(m_saved); }

private:
    // A default-constructed QLocale copies the current default, and members are built before the
    // constructor's body runs, so this holds the locale from before the change.
    QLocale m_saved;
};

TEST(FormattingTest, Durations)
{
    // Seconds are rounded first and then split: 59.5 becomes 60 and reads "1:00", and -0.4 becomes
    // 0 and loses its sign. Minutes are not carried into hours, so 3725 is 62 * 60 + 5, "62:05".
    // Values that are not finite, or too large for a 64-bit integer such as 1e19, give dashes.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "0:00"},
        {2.4, "0:02"},
        {59.4, "0:59"},
        {59.5, "1:00"},
        {600, "10:00"},
        {3725, "62:05"},
        {-0.4, "0:00"},
        {-65, "-1:05"},
        {-59.5, "-1:00"},
        {std::numeric_limits<double>::quiet_NaN(), "--:--"},
        {std::numeric_limits<double>::infinity(), "--:--"},
        {1e19, "--:--"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formattedDuration(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(FormattingTest, BytesInThousandsFollowTheLocale)
{
    {
        DefaultLocale locale("en_US");
        // Below 1000 the count is exact and without decimals; from there on the unit steps by
        // 1000, not 1024.
        EXPECT_EQ(formattedBytes(999), QStringLiteral("999 bytes"));
        EXPECT_EQ(formattedBytes(1'500'000), QStringLiteral("1.5 MB"));
        EXPECT_EQ(formattedBytes(2'000), QStringLiteral("2.0 kB"));
    }
    DefaultLocale locale("de_DE");
    EXPECT_EQ(formattedBytes(1'500'000), QStringLiteral("1,5 MB"));
}

TEST(FormattingTest, DatesFollowTheLocale)
{
    // The minute is 4 and the second is 5, so ":05" in a text can only come from seconds, which
    // the short forms must leave out.
    const QDateTime moment(QDate(2024, 1, 5), QTime(15, 4, 5));
    {
        DefaultLocale locale("en_US");
        const QString medium = formattedMedium(moment);
        EXPECT_TRUE(medium.startsWith(QStringLiteral("Jan 5, 2024"))) << medium.toStdString();
        EXPECT_TRUE(medium.contains(QStringLiteral("3:04:05"))) << medium.toStdString();
        const QString shortText = formattedShort(moment);
        EXPECT_TRUE(shortText.startsWith(QStringLiteral("1/5/24"))) << shortText.toStdString();
        EXPECT_TRUE(shortText.contains(QStringLiteral("3:04"))) << shortText.toStdString();
        EXPECT_FALSE(shortText.contains(QStringLiteral(":05"))) << shortText.toStdString();
        const QString mixed = formattedMediumDateShortTime(moment);
        EXPECT_TRUE(mixed.startsWith(QStringLiteral("Jan 5, 2024"))) << mixed.toStdString();
        EXPECT_TRUE(mixed.contains(QStringLiteral("3:04"))) << mixed.toStdString();
        EXPECT_FALSE(mixed.contains(QStringLiteral(":05"))) << mixed.toStdString();
    }
    DefaultLocale locale("de_DE");
    EXPECT_EQ(formattedMediumDateShortTime(moment), QStringLiteral("05.01.2024, 15:04"));
    EXPECT_EQ(formattedMedium(moment), QStringLiteral("05.01.2024, 15:04:05"));
    EXPECT_EQ(formattedShort(moment), QStringLiteral("05.01.24, 15:04"));
    // An invalid date gives an empty text.
    EXPECT_EQ(formattedShort(QDateTime()), QString());
}

TEST(Utf8Test, AppendsTextOrNothing)
{
    QByteArray body("--b\r\n");
    appendUtf8(body, u"name=\"Jürgen\"\r\n");
    EXPECT_EQ(body, QByteArray("--b\r\nname=\"J\xc3\xbcrgen\"\r\n"));

    // Half of a surrogate pair has no UTF-8 form. The whole piece is refused, including the valid
    // "a" before it, and the body keeps what it had.
    const char16_t lone[] = {u'a', char16_t(0xD800), u'b'};
    appendUtf8(body, QStringView(lone, 3));
    EXPECT_EQ(body, QByteArray("--b\r\nname=\"J\xc3\xbcrgen\"\r\n"));
}

} // namespace
