/*
 * Builds identifiers by alternating hex digits of a stored UUID with hex digits of the scaled
 * time, then mapping each digit to a symbol. The symbol count cuts the mix short: sixteen symbols
 * use eight digits from each side, twenty use ten. Since the time starts with its highest digit,
 * the multiplier and that cut together set how often an identifier changes.
 */
#include "foundation/MUIDGenerator.h"

#include "foundation/DefaultsStore.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// At 800,000,000 seconds the product, 18.4 billion, has nine hex digits; eight are used, so steps
// smaller than 16/23 second are lost.
constexpr double kGenerateMultiplier = 23;
constexpr double kGenerate5Multiplier = 7'000'000;
constexpr qint64 kReferenceDateMSecs = 978'307'200'000;

bool isUuidText(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return form.match(text).hasMatch();
}

} // namespace

QString MUIDGenerator::generate()
{
    return generate(DefaultsStore::shared(), secondsSinceReferenceDate());
}

QString MUIDGenerator::generate5()
{
    return generate5(DefaultsStore::shared(), secondsSinceReferenceDate());
}

QString MUIDGenerator::generate(DefaultsStore& defaults, double seconds)
{
    return interleaveAndEncode(deviceHexNibbles(defaults), timeNibbles(kGenerateMultiplier, seconds), 4);
}

QString MUIDGenerator::generate5(DefaultsStore& defaults, double seconds)
{
    return interleaveAndEncode(deviceHexNibbles(defaults), timeNibbles(kGenerate5Multiplier, seconds), 5);
}

QString MUIDGenerator::stripped(const QString& text)
{
    QString out = text;
    out.remove(QLatin1Char('-'));
    return out;
}

MUIDGenerator::Nibbles MUIDGenerator::deviceHexNibbles(DefaultsStore& defaults)
{
    QString uuid = defaults.get(SettingsKeys::deviceUuid);
    // A new UUID is stored at once, so later identifiers keep the same device digits.
    if (!isUuidText(uuid)) {
        uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        defaults.set(SettingsKeys::deviceUuid, uuid);
    }
    Nibbles nibbles;
    nibbles.reserve(32);
    for (const QChar c : uuid) {
        if (c == QLatin1Char('-'))
            continue;
        const char digit = static_cast<char>(c.toLower().toLatin1()); // a hex digit: the text was checked
        // The letter branch needs lower case: 'b' gives 11, while 'B' would give a negative
        // number.
        nibbles.push_back(static_cast<std::uint8_t>(digit <= '9' ? digit - '0' : digit - 'a' + 10));
    }
    return nibbles;
}

MUIDGenerator::Nibbles MUIDGenerator::timeNibbles(double multiplier, double seconds)
{
    const double scaled = seconds * multiplier;
    // Before the reference date (or a clock gone wrong) there is no time to encode.
    if (!(scaled >= 1))
        return {};
    // Converting a double of 2^64 or more to this type is undefined, so the value is capped.
    std::uint64_t n = scaled >= 18446744073709551616.0 ? std::numeric_limits<std::uint64_t>::max()
                                                       : static_cast<std::uint64_t>(scaled);
    Nibbles nibbles;
    // Digits come out lowest first: 0x1A3 gives 3, A, 1, and the reversal makes it 1, A, 3.
    while (n > 0) {
        nibbles.push_back(static_cast<std::uint8_t>(n & 0xF));
        n >>= 4;
    }
    std::reverse(nibbles.begin(), nibbles.end());
    return nibbles;
}

QString MUIDGenerator::interleaveAndEncode(const Nibbles& device, const Nibbles& time, int quadCount)
{
    Nibbles mixed;
    const size_t longer = std::max(device.size(), time.size());
    mixed.reserve(device.size() + time.size());
    // Device 1, 2 and time A, B, C give 1, A, 2, B, C: the rest of the longer list follows
    // unmixed.
    for (size_t i = 0; i < longer; ++i) {
        if (i < device.size())
            mixed.push_back(device[i]);
        if (i < time.size())
            mixed.push_back(time[i]);
    }
    const int length = quadCount * 4;
    QString out;
    out.reserve(length + quadCount);
    for (int p = 0; p < length; ++p) {
        // Positions past the end of the mix take their own number as index, so the length stays
        // fixed even for short input.
        const size_t index = static_cast<size_t>(p) < mixed.size() ? mixed[static_cast<size_t>(p)] % 32 : p % 32;
        out.append(QLatin1Char(alphabet[index]));
        if ((p + 1) % 4 == 0 && p + 1 < length)
            out.append(QLatin1Char('-'));
    }
    return out;
}

double MUIDGenerator::secondsSinceReferenceDate()
{
    return double(QDateTime::currentMSecsSinceEpoch() - kReferenceDateMSecs) / 1000.0;
}
