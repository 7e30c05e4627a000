/*
 * Checks identifiers woven from two sources: the hex digits of an installation UUID kept in the
 * settings, and the hex digits of a clock count. Symbols alternate between the two, UUID first,
 * each digit choosing a symbol from an alphabet, with a dash after every fourth symbol except the
 * last. The time is passed in as seconds, so most results are repeatable, while the UUID is read
 * from the store or made there on first use. Each test has its own settings file, so no UUID
 * carries over.
 */
#include "foundation/MUIDGenerator.h"
#include "foundation/DefaultsStore.h"
#include "support/QtPrinters.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class MUIDGeneratorTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Uses the folder above, so it must stay declared after it: members are built in order of
    // declaration and destroyed in reverse.
    DefaultsStore defaults{dir.filePath(QStringLiteral("defaults.json"))};
    const QString exampleUuid = QStringLiteral("6B1C0E2A-5D7F-4A93-8E21-C4F0A7B3D958");
};

TEST_F(MUIDGeneratorTest, WorkedExample)
{
    defaults.setValue(SettingsKeys::deviceUuid.name(), exampleUuid);
    const double t = 789'000'000; // 1 January 2026, 22:40 UTC

    // 23 counts a second times 789,000,000 s is 18,147,000,000, or 0x439A53EC0, split with the
    // highest digit first.
    const auto time = MUIDGenerator::timeNibbles(23, t);
    EXPECT_EQ(time, (MUIDGenerator::Nibbles{4, 3, 9, 10, 5, 3, 14, 12, 0})); // 0x439A53EC0

    const QString id = MUIDGenerator::generate(defaults, t);
    // Symbols 1, 3, 5 and so on, Y Q K 2 V R 7 F, stand for the UUID digits 6B1C0E2A. Those
    // between, 1 A T F G A R 2, stand for 439A53EC; the ninth time digit, 0, finds no place.
    EXPECT_EQ(id, QStringLiteral("Y1QA-KT2F-VGRA-7RF2"));
    EXPECT_EQ(MUIDGenerator::stripped(id), QStringLiteral("Y1QAKT2FVGRA7RF2"));
    EXPECT_EQ(MUIDGenerator::generate5(defaults, t), QStringLiteral("YKQA-KT2M-V7RA-7FFG-GKX9"));
    // A lower-case stored UUID is the same UUID and is kept as it is.
    defaults.setValue(SettingsKeys::deviceUuid.name(), exampleUuid.toLower());
    EXPECT_EQ(MUIDGenerator::generate(defaults, t), id);
    EXPECT_EQ(defaults.stringValue(SettingsKeys::deviceUuid.name()), exampleUuid.toLower());
}

TEST_F(MUIDGeneratorTest, MakesTheInstallationUuidOnceAndReplacesAnUnreadableOne)
{
    const double t = 789'000'000;
    EXPECT_FALSE(defaults.hasStoredValue(SettingsKeys::deviceUuid.name()));
    const QString first = MUIDGenerator::generate(defaults, t);
    const QString stored = defaults.stringValue(SettingsKeys::deviceUuid.name());
    // The stored form is upper case with dashes and no braces.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$")).match(stored).hasMatch())
        << stored.toStdString();
    EXPECT_EQ(MUIDGenerator::generate(defaults, t + 100), MUIDGenerator::generate(defaults, t + 100));
    // Later calls must reuse the stored UUID, or the installation's half of the identifier would
    // change.
    EXPECT_EQ(defaults.stringValue(SettingsKeys::deviceUuid.name()), stored);
    // The odd positions carry the UUID's leading digits.
    QString hex = stored;
    hex.remove(QLatin1Char('-'));
    const QString plain = MUIDGenerator::stripped(first);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(plain[2 * i], QLatin1Char(MUIDGenerator::alphabet[hex.mid(i, 1).toInt(nullptr, 16)]));

    // A word, a number, an empty text and a UUID in braces all count as unreadable. Each is
    // replaced in the store by a new UUID of 36 characters, so the braces aren't merely tolerated.
    for (const QJsonValue& bad : {QJsonValue(QStringLiteral("word")), QJsonValue(42), QJsonValue(QString()),
             QJsonValue(QStringLiteral("{6B1C0E2A-5D7F-4A93-8E21-C4F0A7B3D958}"))}) {
        defaults.setValue(SettingsKeys::deviceUuid.name(), bad);
        MUIDGenerator::generate(defaults, t);
        const QString replaced = defaults.stringValue(SettingsKeys::deviceUuid.name());
        EXPECT_EQ(replaced.size(), 36);
        EXPECT_NE(QJsonValue(replaced), bad);
    }
}

TEST_F(MUIDGeneratorTest, ChangesWithTheClockInterval)
{
    defaults.setValue(SettingsKeys::deviceUuid.name(), exampleUuid);
    // 0x439A53EC0 / 23 s is the start of an interval of 16/23 s.
    const double start = double(0x439A53EC0) / 23.0 + 1e-6;
    const QString a = MUIDGenerator::generate(defaults, start);
    // 0.69 s is 15.87 counts, still under 16, so just the dropped lowest digit changes.
    EXPECT_EQ(MUIDGenerator::generate(defaults, start + 0.69), a);
    // A full 16 counts raise the time to 0x439A53ED0: the eighth digit goes from C to D and the
    // identifier changes.
    const QString b = MUIDGenerator::generate(defaults, start + 16.0 / 23.0);
    EXPECT_NE(b, a);
    for (int i = 0; i < 16; i += 2) // the UUID's digits stay
        EXPECT_EQ(MUIDGenerator::stripped(a)[i], MUIDGenerator::stripped(b)[i]);
}

TEST_F(MUIDGeneratorTest, ShapeOfIdentifiers)
{
    const QString four = MUIDGenerator::generate(defaults, MUIDGenerator::secondsSinceReferenceDate());
    const QString five = MUIDGenerator::generate5(defaults, MUIDGenerator::secondsSinceReferenceDate());
    ASSERT_EQ(four.size(), 19);
    ASSERT_EQ(five.size(), 24);
    // Positions count from one, hence the subtraction when indexing.
    for (int position : {5, 10, 15})
        EXPECT_EQ(four[position - 1], QLatin1Char('-'));
    for (int position : {5, 10, 15, 20})
        EXPECT_EQ(five[position - 1], QLatin1Char('-'));
    EXPECT_EQ(MUIDGenerator::stripped(four).size(), 16);
    EXPECT_EQ(MUIDGenerator::stripped(five).size(), 20);
    // Nibbles below 16 use only the first 16 symbols.
    for (const QChar c : MUIDGenerator::stripped(four) + MUIDGenerator::stripped(five))
        EXPECT_TRUE(QStringLiteral("VK7A1GY49TFQ2XRM").contains(c)) << c.toLatin1();

    EXPECT_EQ(MUIDGenerator::stripped(QStringLiteral("ABC")), QStringLiteral("ABC"));
    EXPECT_EQ(MUIDGenerator::stripped(QStringLiteral("-")), QString());
    EXPECT_EQ(MUIDGenerator::stripped(QStringLiteral("-A--B-")), QStringLiteral("AB"));
}

TEST_F(MUIDGeneratorTest, ShortListsFallBackToThePositionAndAClockBeforeTheReferenceDateCountsAsZero)
{
    // Zero yields an empty list, not a single 0, and a negative time is treated the same way.
    EXPECT_TRUE(MUIDGenerator::timeNibbles(23, -5).empty());
    EXPECT_TRUE(MUIDGenerator::timeNibbles(23, 0).empty());
    // With no nibbles at all every symbol is the position's own.
    EXPECT_EQ(MUIDGenerator::interleaveAndEncode({}, {}, 2), QStringLiteral("VK7A-1GY4"));
    // The 15 gives M, then positions 1, 2 and 3 supply K, 7 and A.
    EXPECT_EQ(MUIDGenerator::interleaveAndEncode({15}, {}, 1), QStringLiteral("MK7A"));
    // When the first list runs out, the rest of the second follows directly: 1, 2, 3, 4 give K, 7,
    // A, 1.
    EXPECT_EQ(MUIDGenerator::interleaveAndEncode({1}, {2, 3, 4}, 1), QStringLiteral("K7A1"));
}

} // namespace
