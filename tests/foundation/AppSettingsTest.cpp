/*
 * Checks how AppSettings is written to JSON and read back, and how the enumerations beside it are
 * found by their raw text. expectedDefaults() is the reference, written out by hand and
 * independent of factoryDefaults(), so a changed default has to be changed in both places. The
 * decoding tests start from that complete record, change or remove one key with with(), and pass
 * the result to fromJson(), which yields either settings or an error with a kind. Decoding is
 * strict about missing keys and wrong types, but lenient about additional keys and unknown raw
 * values.
 */
#include "foundation/AppSettings.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// The defaults as the settings table fixes them, with their JSON types.
QJsonObject expectedDefaults()
{
    return QJsonObject{
        {"prefAppTheme", "Pictavo"},
        {"prefCameraSource", "builtin"},
        {"prefUseAVCaptureSession", true},
        {"prefContinuousShot", false},
        {"prefPhotoDimensions", ""},
        {"prefEntryType", "basecode"},
        {"prefScanOnly", false},
        {"prefMultipleEntries", false},
        {"prefPromptEmailAtEnd", false},
        {"prefApplyOverlay", true},
        {"prefCacheTemplates", true},
        {"prefAutoUploadOnLaunch", false},
        {"prefUploadAutoRetry", true},
        {"prefUploadRetryDelay", 30.0},
        {"prefPostUploadAction", "delete"},
        {"prefUploadURL", "https://api.pictavo.example/upload"},
        {"prefAutoSFTPOnLaunch", true},
        {"prefAccount", ""},
        {"prefLocationCode", ""},
        {"prefEventName", ""},
        {"prefLogLevel", 1},
    };
}

// A valid value for each key that differs from its default.
QJsonValue otherValue(const QJsonValue& value)
{
    // Tested by type, because the new value has to keep the type of the old one or decoding would
    // refuse it.
    if (value.isBool())
        return !value.toBool();
    if (value.isString())
        return value.toString() + QStringLiteral("x");
    // Adding 1 keeps a whole number whole, which the log level needs: 1 becomes 2, and the delay
    // 30 becomes 31.
    return value.toDouble() + 1;
}

// Works on its own copy, so the caller's record stays as it was. An undefined value means "take
// this key out".
QJsonObject with(QJsonObject object, const QString& key, const QJsonValue& value)
{
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return object;
}

TEST(AppSettingsTest, DefaultsAreTheTableValues)
{
    // The initialisers of the fields and factoryDefaults() are two ways to the same values and
    // must not drift apart.
    EXPECT_EQ(AppSettings{}, AppSettings::factoryDefaults());
    EXPECT_EQ(AppSettings::factoryDefaults().toJson(), expectedDefaults());
    EXPECT_EQ(AppSettings::factoryDefaults().logLevel, 1);
    EXPECT_EQ(AppSettings::factoryDefaults().uploadRetryDelay, 30.0);
    EXPECT_TRUE(AppSettings::factoryDefaults().uploadURL.startsWith(QStringLiteral("https://")));
}

TEST(AppSettingsTest, KeysAreTwentyOneInDeclarationOrder)
{
    const QStringList keys = AppSettings::keys();
    ASSERT_EQ(keys.size(), 21);
    EXPECT_EQ(keys.first(), QStringLiteral("prefAppTheme"));
    EXPECT_EQ(keys.last(), QStringLiteral("prefLogLevel"));
    for (int i = 0; i < keys.size(); ++i) {
        EXPECT_TRUE(keys[i].startsWith(QStringLiteral("pref"))) << keys[i].toStdString();
        // The enumerators serve as indexes into keys(), from 0 for prefAppTheme to 20 for
        // prefLogLevel. A new setting must take the same position in both.
        const auto key = static_cast<AppSettings::CodingKey>(i);
        EXPECT_EQ(toRaw(key), keys[i]);
        EXPECT_EQ(codingKeyFromRaw(keys[i]), key);
    }
    // Lookup is exact: another case, a name without the prefix and a key that is no setting all
    // give nothing.
    EXPECT_EQ(codingKeyFromRaw(u"prefapptheme"), std::nullopt);
    EXPECT_EQ(codingKeyFromRaw(u"appTheme"), std::nullopt);
    EXPECT_EQ(codingKeyFromRaw(u"prefDeviceUUID"), std::nullopt);
}

TEST(AppSettingsTest, EncodingDefaultsRoundTrips)
{
    const QJsonObject json = AppSettings::factoryDefaults().toJson();
    EXPECT_EQ(json.size(), 21);
    // Goes through bytes rather than the object, so parsing the text is part of the round trip.
    const auto decoded = AppSettings::fromJson(QJsonDocument(json).toJson(QJsonDocument::Compact));
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message().toStdString();
    EXPECT_EQ(*decoded, AppSettings::factoryDefaults());
}

TEST(AppSettingsTest, DesignatedFieldsKeepOtherDefaults)
{
    // Designated initialisers must follow the order of declaration, so scanOnly has to stay
    // declared before logLevel. Fields not named here take their default initialisers.
    const AppSettings settings{.scanOnly = true, .logLevel = 2};
    QJsonObject expected = expectedDefaults();
    expected.insert("prefScanOnly", true);
    expected.insert("prefLogLevel", 2);
    EXPECT_EQ(settings.toJson(), expected);
}

TEST(AppSettingsTest, FurtherKeysAreIgnored)
{
    // Even an array, a type no setting has, does no harm under an unknown key.
    const auto decoded = AppSettings::fromJson(with(expectedDefaults(), "prefDestinations", QJsonArray{1, 2}));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, AppSettings::factoryDefaults());
}

TEST(AppSettingsTest, AnyMissingKeyFailsTheWholeRecordNamingIt)
{
    // One key is removed at a time from an otherwise complete record, so the error can only be
    // about that key. No default steps in for it.
    for (const QString& key : AppSettings::keys()) {
        const auto decoded = AppSettings::fromJson(with(expectedDefaults(), key, QJsonValue::Undefined));
        ASSERT_FALSE(decoded.has_value()) << key.toStdString();
        EXPECT_EQ(decoded.error().kind, SettingsCodingError::Kind::missingKey);
        EXPECT_EQ(decoded.error().key, key);
        EXPECT_TRUE(decoded.error().message().contains(key));
    }
}

TEST(AppSettingsTest, WrongTypesFailTheWholeRecord)
{
    // Nothing is converted: 0 is not false, true is not 1, and "30" is not 30. For the log level a
    // number must also be whole and in range, which rules out 1.5 and 1e300.
    const struct {
        const char* key;
        QJsonValue value;
    } cases[] = {
        {"prefScanOnly", 0},
        {"prefScanOnly", "false"},
        {"prefUploadRetryDelay", "30"},
        {"prefUploadRetryDelay", true},
        {"prefLogLevel", 1.5},
        {"prefLogLevel", "1"},
        {"prefLogLevel", 1e300},
        {"prefLogLevel", true},
        {"prefAppTheme", 5},
        {"prefAppTheme", QJsonValue::Null},
        {"prefUploadURL", QJsonArray{"https://x"}},
        {"prefAccount", QJsonObject{}},
    };
    for (const auto& c : cases) {
        const QString key = QString::fromLatin1(c.key);
        const auto decoded = AppSettings::fromJson(with(expectedDefaults(), key, c.value));
        // QJsonDocument takes only an object or an array at the top, so the bare value is wrapped
        // in an array to be printed.
        ASSERT_FALSE(decoded.has_value()) << c.key << " " << QJsonDocument(QJsonArray{c.value}).toJson().toStdString();
        EXPECT_EQ(decoded.error().kind, SettingsCodingError::Kind::wrongType);
        EXPECT_EQ(decoded.error().key, key);
    }
}

TEST(AppSettingsTest, WholeNumbersAreAcceptedForNumbers)
{
    auto decoded = AppSettings::fromJson(with(expectedDefaults(), "prefUploadRetryDelay", 45));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->uploadRetryDelay, 45.0);

    // Valid JSON and an object, but without a single settings key, so it is refused like any
    // incomplete record.
    decoded = AppSettings::fromJson(QByteArray(R"({"x": 1})"));
    EXPECT_FALSE(decoded.has_value());

    // "2.0" is a whole number and reads as the log level 2.
    QByteArray text = QJsonDocument(expectedDefaults()).toJson();
    // Relies on the indented output, which puts a space after the colon. In the compact form the
    // pattern would not be found and the level would stay 1.
    text.replace("\"prefLogLevel\": 1", "\"prefLogLevel\": 2.0");
    decoded = AppSettings::fromJson(text);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message().toStdString();
    EXPECT_EQ(decoded->logLevel, 2);
}

TEST(AppSettingsTest, RawValuesOutsideTheirEnumerationsAreKept)
{
    // Decoding checks the type of a value, not whether it is a known choice. Such values must also
    // come out of toJson() unchanged, so that loading and saving does not lose them.
    QJsonObject json = expectedDefaults();
    json.insert("prefAppTheme", "Blue");
    json.insert("prefCameraSource", "tethered");
    json.insert("prefEntryType", "EMAIL");
    json.insert("prefLogLevel", 7);
    const auto decoded = AppSettings::fromJson(json);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->appTheme, QStringLiteral("Blue"));
    EXPECT_EQ(decoded->cameraSource, QStringLiteral("tethered"));
    EXPECT_EQ(decoded->toJson(), json);
}

TEST(AppSettingsTest, TextThatIsNoJsonObjectIsRejected)
{
    EXPECT_EQ(
        AppSettings::fromJson(QByteArray("{\"prefAppTheme\": ")).error().kind, SettingsCodingError::Kind::notJson);
    // Well-formed JSON of the wrong shape has its own kind; cut-off text and empty input count as
    // no JSON.
    EXPECT_EQ(AppSettings::fromJson(QByteArray("[1, 2]")).error().kind, SettingsCodingError::Kind::notAnObject);
    EXPECT_EQ(AppSettings::fromJson(QByteArray("")).error().kind, SettingsCodingError::Kind::notJson);
}

TEST(AppSettingsTest, EveryFieldTakesPartInEqualityAndHashing)
{
    const AppSettings defaults = AppSettings::factoryDefaults();
    for (const QString& key : AppSettings::keys()) {
        // Only one field differs from the defaults in each round, so a failure names the field
        // that == or qHash leaves out.
        const auto changed = AppSettings::fromJson(with(expectedDefaults(), key, otherValue(expectedDefaults()[key])));
        ASSERT_TRUE(changed.has_value()) << key.toStdString();
        EXPECT_NE(*changed, defaults) << key.toStdString();
        // Unequal settings may in principle share a hash; for these fixed values a difference
        // shows that the field is mixed in.
        EXPECT_NE(qHash(*changed), qHash(defaults)) << key.toStdString();
        // Equal settings must hash equally, or a QHash or QSet could not find them again.
        EXPECT_EQ(qHash(*changed), qHash(AppSettings(*changed)));
    }
}

// One row per enumerator, in the order in which allCases() returns them.
template <typename E>
struct ExpectedCase {
    E value;
    const char* raw;
    const char* displayName;
};

// The cases in order, their raw texts and names, and lookup by exact raw text only.
template <typename E, std::size_t N>
void expectRawTextCases(const ExpectedCase<E> (&expected)[N])
{
    const auto all = allCases<E>();
    // The loop indexes all by the rows of the table, so a shorter list must end the test here. N
    // is counted from the table: a new enumerator in allCases() needs a row too.
    ASSERT_EQ(all.size(), N);
    for (std::size_t i = 0; i < N; ++i) {
        const auto& c = expected[i];
        EXPECT_EQ(all[i], c.value) << c.raw;
        EXPECT_EQ(toRaw(c.value), QString::fromLatin1(c.raw));
        EXPECT_EQ(displayName(c.value), QString::fromLatin1(c.displayName));
        EXPECT_EQ(fromRaw<E>(QString::fromLatin1(c.raw)), c.value);
        // Works only for raw texts that are not already all capitals: "email" is tried as "EMAIL"
        // and must be refused.
        EXPECT_EQ(fromRaw<E>(QString::fromLatin1(c.raw).toUpper()), std::nullopt) << c.raw;
        // Likewise, a display name has to differ from its raw text, if only by case, as "Email"
        // does from "email".
        EXPECT_EQ(fromRaw<E>(QString::fromLatin1(c.displayName)), std::nullopt) << c.displayName;
    }
    EXPECT_EQ(fromRaw<E>(u""), std::nullopt);
}

TEST(RawTextEnumTest, EntryTypeAndPostUploadAction)
{
    // The enumeration is named explicitly because it cannot be deduced from a braced list; the
    // number of rows can.
    expectRawTextCases<EntryType>(
        {{EntryType::basecode, "basecode", "Base Code"}, {EntryType::email, "email", "Email"}});
    expectRawTextCases<PostUploadAction>({{PostUploadAction::deleteFiles, "delete", "Delete files"},
        {PostUploadAction::move, "move", "Move to Done folder"}});
}

TEST(RawTextEnumTest, PostUploadActionIsCodedAloneAsItsRawText)
{
    EXPECT_EQ(toJson(PostUploadAction::move), QJsonValue("move"));
    EXPECT_EQ(postUploadActionFromJson(QJsonValue("delete")), PostUploadAction::deleteFiles);
    // An unknown text and a value that is no text end the same way, with no fallback to a default
    // action.
    EXPECT_EQ(postUploadActionFromJson(QJsonValue("copy")), std::nullopt);
    EXPECT_EQ(postUploadActionFromJson(QJsonValue(1)), std::nullopt);
}

} // namespace
