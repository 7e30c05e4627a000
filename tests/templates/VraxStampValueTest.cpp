/*
 * Checks how resolveStampValue turns a stamp layer and a context into the text to print. The layer
 * supplies the key, format hint, prefix and file name flags; the context supplies the file name,
 * moment and names. Throughout, an optional without a value means there is nothing to print, while
 * an empty string is a real result, and the tests keep the two apart. Tests that print dates or
 * times hold a StampEnvironment, because the output depends on the process-wide default locale and
 * time zone.
 */
#include "templates/VraxStampValue.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Fixes the user's locale and the system time zone for one test.
class StampEnvironment {
public:
    // The initializers run before the body, so the old locale and TZ are stored before either is
    // replaced. Both settings belong to the whole process, so two of these objects must not
    // overlap on different threads.
    StampEnvironment(const char* localeName, const char* zone)
        : m_locale(QLocale())
        , m_zone(qgetenv("TZ"))
    {
        QLocale::setDefault(QLocale(QString::fromLatin1(localeName)));
        qputenv("TZ", zone);
        // Makes the C library read TZ again; changing the variable alone may leave the earlier
        // zone in use.
        tzset();
    }
    ~StampEnvironment()
    {
        QLocale::setDefault(m_locale);
        // qgetenv returns an empty array both for an unset and for an empty variable, so both
        // cases end as unset.
        if (m_zone.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_zone);
        tzset();
    }

private:
    QLocale m_locale;
    QByteArray m_zone;
};

VraxStampLayer stamp(const QString& key, const QString& format = {}, const QString& prefix = {},
    bool hideExtension = false, bool hideImageNumber = false)
{
    return VraxStampLayer{{}, 0, key, format, prefix, hideExtension, hideImageNumber, QStringLiteral("Helvetica"), 16,
        VraxColor::opaqueBlack(), QStringLiteral("left"), 1, 0, false, false, false, {}, {}, {}};
}

VraxStampContext withFile(const QString& name)
{
    // The four-argument form takes no moment; the date tests use the five-argument one, where the
    // moment comes second.
    return VraxStampContext(name, std::nullopt, std::nullopt, std::nullopt);
}

// Tuesday 5 March 2024, 15:05:09 in New York.
const QDateTime kMoment(QDate(2024, 3, 5), QTime(15, 5, 9), QTimeZone("America/New_York"));

TEST(VraxStampValue, FileNameFlags)
{
    struct Case {
        const char* file;
        bool hideExtension;
        bool hideImageNumber;
        const char* expected;
    };
    // Only an underscore followed by nothing but digits at the end of the base name counts as an
    // image number, so IMG_12a keeps its ending. The extension starts at the last dot: a.b_7.png
    // splits into a.b_7 and .png, and without _7 becomes a.b.png.
    const Case cases[] = {
        {"IMG_0042.jpg", false, false, "IMG_0042.jpg"},
        {"IMG_0042.jpg", true, false, "IMG_0042"},
        {"IMG_0042.jpg", false, true, "IMG.jpg"},
        {"IMG_0042.jpg", true, true, "IMG"},
        {"party.jpg", false, true, "party.jpg"},
        {"party.jpg", true, true, "party"},
        {"shot_12", false, true, "shot"},
        {"IMG_12a.jpg", false, true, "IMG_12a.jpg"},
        {"a.b_7.png", false, true, "a.b.png"},
    };
    for (const auto& c : cases) {
        const auto v = resolveStampValue(stamp(QStringLiteral("FileName"), {}, {}, c.hideExtension, c.hideImageNumber),
            withFile(QString::fromUtf8(c.file)));
        EXPECT_EQ(v, QString::fromUtf8(c.expected)) << c.file << " " << c.hideExtension << c.hideImageNumber;
    }
}

TEST(VraxStampValue, PrefixOnlyWithAValue)
{
    EXPECT_EQ(resolveStampValue(stamp(QStringLiteral("filename"), {}, QStringLiteral("File: ")),
                  withFile(QStringLiteral("IMG_0042.jpg"))),
        QStringLiteral("File: IMG_0042.jpg"));
    // Without a file name the result is no value at all, not the bare prefix.
    EXPECT_EQ(resolveStampValue(stamp(QStringLiteral("filename"), {}, QStringLiteral("File: ")), VraxStampContext()),
        std::nullopt);
}

TEST(VraxStampValue, DatesAndTimesInAFixedLocaleAndZone)
{
    // The object needs a name: a temporary would restore the old settings at the end of this
    // statement, before any date is formatted.
    const StampEnvironment env("en_US", "America/New_York");
    const VraxStampContext context(std::nullopt, kMoment, std::nullopt, std::nullopt, std::nullopt);
    struct Case {
        const char* key;
        const char* hint;
        std::optional<QString> expected;
    };
    // Keys match in any case, but hints do not: LongDate is not recognized and is printed as it
    // stands, like yyyy. An empty hint therefore gives an empty text, whereas the unknown key
    // datetime gives no value. The time ignores its hint.
    const Case cases[] = {
        {"date", "longDate", QStringLiteral("Tuesday, March 5, 2024")},
        {"date", "abrevDate", QStringLiteral("Tue, Mar 5, 2024")},
        {"date", "shortDate", QStringLiteral("03-05-2024")},
        {"Date", "LongDate", QStringLiteral("LongDate")},
        {"date", "yyyy", QStringLiteral("yyyy")},
        {"date", "", QString()},
        {"TIME", "longDate", QStringLiteral("3:05:09 PM")},
        {"datetime", "longDate", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto v = resolveStampValue(stamp(QString::fromUtf8(c.key), QString::fromUtf8(c.hint)), context);
        EXPECT_EQ(v.has_value(), c.expected.has_value()) << c.key << " " << c.hint;
        // EXPECT_EQ does not stop the test on a mismatch, so both optionals are checked before
        // they are dereferenced.
        if (v && c.expected) {
            EXPECT_EQ(*v, *c.expected) << c.key << " " << c.hint;
        }
    }
}

TEST(VraxStampValue, DatesFollowTheUsersLanguageAndZone)
{
    const StampEnvironment env("de_DE", "Asia/Tokyo");
    const VraxStampContext context(std::nullopt, kMoment, std::nullopt, std::nullopt, std::nullopt);
    // 15:05 in New York is 05:05 the next morning in Tokyo.
    EXPECT_EQ(resolveStampValue(stamp(QStringLiteral("date"), QStringLiteral("longDate")), context),
        QStringLiteral("Mittwoch, März 6, 2024"));
    // Only the digits are compared, because the text that follows them depends on the locale data.
    // Tokyo is nine hours ahead of UTC, so 20:05 UTC reads 5:05.
    EXPECT_EQ(resolveStampValue(stamp(QStringLiteral("time")), context)->left(7), QStringLiteral("5:05:09"));
}

TEST(VraxStampValue, ContextNamesAndCodes)
{
    const VraxStampContext context(std::nullopt, QStringLiteral("Pkg"), QStringLiteral("Tpl"), QStringLiteral("G7"));
    struct Case {
        const char* key;
        std::optional<QString> expected;
    };
    // Several spellings lead to the same value, but group alone is not accepted for the group
    // code. The check after the loop shows that a known key also gives no value when the context
    // lacks the data.
    const Case cases[] = {
        {"packagename", QStringLiteral("Pkg")},
        {"PackageName", QStringLiteral("Pkg")},
        {"package_title", QStringLiteral("Pkg")},
        {"templateName", QStringLiteral("Tpl")},
        {"templates", QStringLiteral("Tpl")},
        {"groupCode", QStringLiteral("G7")},
        {"group", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolveStampValue(stamp(QString::fromUtf8(c.key)), context), c.expected) << c.key;
    EXPECT_EQ(resolveStampValue(stamp(QStringLiteral("groupcode")), VraxStampContext()), std::nullopt);
}

TEST(VraxStampValue, FileNameParts)
{
    const auto file = withFile(QStringLiteral("GROUP1_Smith_John_003.jpg"));
    struct Case {
        const char* key;
        std::optional<QString> expected;
    };
    // The name splits at underscores into GROUP1, Smith, John and 003 for a to d. Part d still
    // gives 003 although the flag that hides the image number is set. A letter beyond the last
    // part, or no letter, gives no value.
    const Case cases[] = {
        {"customfilenamepart_a", QStringLiteral("GROUP1")},
        {"customFileNamePart_D", QStringLiteral("003")},
        {"customfilenamepart_e", std::nullopt},
        {"customfilenamepart", std::nullopt},
        {"customfilenamepart_f", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolveStampValue(stamp(QString::fromUtf8(c.key), {}, {}, true, true), file), c.expected) << c.key;
    // The two underscores enclose an empty second part. It exists, so the result is an empty
    // string and not a missing value.
    EXPECT_EQ(resolveStampValue(stamp(QStringLiteral("customfilenamepart_b")), withFile(QStringLiteral("a__b.jpg"))),
        QString());
    EXPECT_EQ(resolveStampValue(stamp(QStringLiteral("customfilenamepart_a")), VraxStampContext()), std::nullopt);
}

TEST(VraxStampValue, AKeptContextPrintsTheMomentItWasMade)
{
    const VraxStampContext& first = VraxStampContext::empty();
    // A copy, so that the second call to empty() is compared with the first moment even if it
    // changed the object behind the reference.
    const QDateTime made = first.now;
    EXPECT_EQ(VraxStampContext::empty().now, made);
    EXPECT_LE(made, QDateTime::currentDateTimeUtc());
    // Each optional is tested for holding a value, so even an empty string in one of them would
    // fail here.
    EXPECT_FALSE(first.filename || first.packageName || first.templateName || first.groupCode);
}

} // namespace
