/*
 * Converts AppSettings to and from JSON and hashes it, all driven by one table, kFields, that ties
 * each key to its text and its member. Writing, reading, hashing and key lookup walk or index that
 * table, so a setting without a row would be left out of them. Reading goes from bytes through
 * parseObject() to the object overload of fromJson(), where a Decoder checks each value's type and
 * the first failure ends the work.
 */
#include "foundation/AppSettings.h"

#include <QHashFunctions>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>

#include <variant>

namespace {

using Key = AppSettings::CodingKey;
using Member = std::variant<QString AppSettings::*, bool AppSettings::*, double AppSettings::*, qint64 AppSettings::*>;

// One row of the table. A new setting needs a member, an enumerator at the same position, a row
// here and a higher kKeyCount.
struct Field {
    Key key;
    const char* text;
    // The alternative held by the variant carries the member's type, which lets std::visit pick
    // the matching code for each row.
    Member member;
};

// The key's type and the member's type must agree.
template <typename T>
constexpr Field field(Key key, SettingsKey<T> settingsKey, T AppSettings::*member)
{
    return {key, settingsKey.text, member};
}

// Declaration order: equality, hashing, coding and the key list all follow it.
constexpr std::array<Field, AppSettings::kKeyCount> kFields{{
    field(Key::appTheme, SettingsKeys::appTheme, &AppSettings::appTheme),
    field(Key::cameraSource, SettingsKeys::cameraSource, &AppSettings::cameraSource),
    field(Key::useAVCaptureSession, SettingsKeys::useAVCaptureSession, &AppSettings::useAVCaptureSession),
    field(Key::continuousShot, SettingsKeys::continuousShot, &AppSettings::continuousShot),
    field(Key::photoDimensions, SettingsKeys::photoDimensions, &AppSettings::photoDimensions),
    field(Key::entryType, SettingsKeys::entryType, &AppSettings::entryType),
    field(Key::scanOnly, SettingsKeys::scanOnly, &AppSettings::scanOnly),
    field(Key::multipleEntries, SettingsKeys::multipleEntries, &AppSettings::multipleEntries),
    field(Key::promptEmailAtEnd, SettingsKeys::promptEmailAtEnd, &AppSettings::promptEmailAtEnd),
    field(Key::applyOverlay, SettingsKeys::applyOverlay, &AppSettings::applyOverlay),
    field(Key::cacheTemplates, SettingsKeys::cacheTemplates, &AppSettings::cacheTemplates),
    field(Key::autoUploadOnLaunch, SettingsKeys::autoUploadOnLaunch, &AppSettings::autoUploadOnLaunch),
    field(Key::uploadAutoRetry, SettingsKeys::uploadAutoRetry, &AppSettings::uploadAutoRetry),
    field(Key::uploadRetryDelay, SettingsKeys::uploadRetryDelay, &AppSettings::uploadRetryDelay),
    field(Key::postUploadAction, SettingsKeys::postUploadAction, &AppSettings::postUploadAction),
    field(Key::uploadURL, SettingsKeys::uploadURL, &AppSettings::uploadURL),
    field(Key::autoSFTPOnLaunch, SettingsKeys::autoSFTPOnLaunch, &AppSettings::autoSFTPOnLaunch),
    field(Key::account, SettingsKeys::account, &AppSettings::account),
    field(Key::locationCode, SettingsKeys::locationCode, &AppSettings::locationCode),
    field(Key::eventName, SettingsKeys::eventName, &AppSettings::eventName),
    field(Key::logLevel, SettingsKeys::logLevel, &AppSettings::logLevel),
}};

// toRaw() uses a key as an index into kFields, so row i must hold the key with value i. A
// forgotten row is caught too: the array's unfilled last element has key 0, which differs from its
// index.
constexpr bool fieldsFollowDeclarationOrder()
{
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        if (static_cast<std::size_t>(kFields[i].key) != i)
            return false;
    }
    return true;
}
static_assert(fieldsFollowDeclarationOrder());

QJsonValue encode(const AppSettings& settings, const Member& member)
{
    // The member's type selects the QJsonValue constructor, so truth values, numbers and text each
    // keep their own JSON type.
    return std::visit([&](auto pointer) { return QJsonValue(settings.*pointer); }, member);
}

// Reads one value of the member's type into `settings`; false when the JSON type differs.
struct Decoder {
    AppSettings& settings;
    const QJsonValue& value;

    // Set before the type check in each overload, so after a failure it names what was expected.
    const char* typeName = nullptr;

    bool operator()(QString AppSettings::*member)
    {
        typeName = "text";
        if (!value.isString())
            return false;
        settings.*member = value.toString();
        return true;
    }
    bool operator()(bool AppSettings::*member)
    {
        typeName = "a truth value";
        if (!value.isBool())
            return false;
        settings.*member = value.toBool();
        return true;
    }
    bool operator()(double AppSettings::*member)
    {
        typeName = "a number";
        // JSON has a single number type, so a whole number such as 30 passes here as well.
        if (!value.isDouble())
            return false;
        settings.*member = value.toDouble();
        return true;
    }
    // For 2.5 the two calls give 0 and 1, so it is refused; for 2 both give 2, and it is stored.
    bool operator()(qint64 AppSettings::*member)
    {
        typeName = "a whole number";
        // toInteger falls back for fractions and out-of-range numbers: two
        // different fallbacks agree only when the value itself converts.
        if (!value.isDouble() || value.toInteger(0) != value.toInteger(1))
            return false;
        settings.*member = value.toInteger();
        return true;
    }
};

} // namespace

QString SettingsCodingError::message() const
{
    switch (kind) {
    case Kind::notJson: return QStringLiteral("The settings file is not valid JSON: %1").arg(detail);
    case Kind::notAnObject: return QStringLiteral("The settings file does not hold a JSON object.");
    case Kind::missingKey: return QStringLiteral("The settings file lacks the key \"%1\".").arg(key);
    // For this kind `detail` is the Decoder's typeName, giving "must hold a truth value", for
    // example. Both texts go into one arg() call, so a "%2" inside the key is not taken for a
    // placeholder.
    case Kind::wrongType: return QStringLiteral("The settings key \"%1\" must hold %2.").arg(key, detail);
    case Kind::badValue: return QStringLiteral("The settings key \"%1\" holds no usable value: %2").arg(key, detail);
    }
    return {};
}

QString toRaw(AppSettings::CodingKey key)
{
    return QString::fromLatin1(kFields[static_cast<std::size_t>(key)].text);
}

std::optional<AppSettings::CodingKey> codingKeyFromRaw(QStringView text)
{
    for (const Field& field : kFields) {
        if (text == QLatin1StringView(field.text))
            return field.key;
    }
    return std::nullopt;
}

const QStringList& AppSettings::keys()
{
    // Built once, on the first call; later calls return a reference to the same list.
    static const QStringList list = [] {
        QStringList out;
        for (const Field& field : kFields)
            out << QString::fromLatin1(field.text);
        return out;
    }();
    return list;
}

const AppSettings& AppSettings::factoryDefaults()
{
    // Takes its values from the member initialisers in the struct, so a default is changed there
    // and not here.
    static const AppSettings defaults;
    return defaults;
}

QJsonObject AppSettings::toJson() const
{
    QJsonObject object;
    for (const Field& field : kFields)
        object.insert(QLatin1StringView(field.text), encode(*this, field.member));
    return object;
}

double AppSettings::heldUploadRetryDelay(double seconds)
{
    // NaN has to be caught first: it compares false with both limits, so std::clamp would hand it
    // back unchanged. Other values go to the nearest limit: 0.2 becomes 1, and 100000 or infinity
    // becomes 86400.
    if (std::isnan(seconds))
        return factoryDefaults().uploadRetryDelay;
    return std::clamp(seconds, kShortestUploadRetryDelay, kLongestUploadRetryDelay);
}

std::expected<AppSettings, SettingsCodingError> AppSettings::fromJson(const QJsonObject& object)
{
    AppSettings settings;
    // Keys are checked in table order, so with several faults the earliest row is the one
    // reported. `settings` is local, and a failure returns only the error, never a partly filled
    // result.
    for (const Field& field : kFields) {
        const QString key = QString::fromLatin1(field.text);
        const auto it = object.constFind(key);
        if (it == object.constEnd())
            return std::unexpected(SettingsCodingError{SettingsCodingError::Kind::missingKey, key, {}});
        // The braces matter: if `*it` converts to a temporary QJsonValue, brace initialisation of
        // this aggregate keeps it alive as long as `decoder`. Parentheses would leave the `value`
        // reference dangling.
        Decoder decoder{settings, *it};
        // The decoder is passed as an lvalue, so the visit writes typeName into this very object
        // and it can be read below.
        if (!std::visit(decoder, field.member)) {
            return std::unexpected(
                SettingsCodingError{SettingsCodingError::Kind::wrongType, key, QString::fromLatin1(decoder.typeName)});
        }
    }
    return settings;
}

std::expected<QJsonObject, SettingsCodingError> AppSettings::parseObject(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(SettingsCodingError{SettingsCodingError::Kind::notJson, {}, error.errorString()});
    // Valid JSON can still be an array at the top level, which is reported apart from a syntax
    // error.
    if (!document.isObject())
        return std::unexpected(SettingsCodingError{SettingsCodingError::Kind::notAnObject, {}, {}});
    return document.object();
}

std::expected<AppSettings, SettingsCodingError> AppSettings::fromJson(const QByteArray& json)
{
    const auto object = parseObject(json);
    if (!object)
        return std::unexpected(object.error());
    return fromJson(*object);
}

size_t qHash(const AppSettings& settings, size_t seed)
{
    for (const Field& field : kFields) {
        const size_t h = std::visit([&](auto pointer) { return qHash(settings.*pointer); }, field.member);
        // Mixing in the shifted running seed makes the order count, so swapping the values of two
        // bool fields generally changes the hash. Equal settings feed equal values in the same
        // order and so hash alike for the same starting seed.
        seed ^= h + 0x9e3779b9 + (seed << 6) + (seed >> 2);
    }
    return seed;
}
