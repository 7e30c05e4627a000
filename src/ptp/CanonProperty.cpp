/*
 * Looks up the display name of a Canon property code and the layout of its event value in small
 * constant tables. The two lookups are independent, and each has a default for unlisted codes, so
 * callers get an answer for any code.
 */
#include "ptp/CanonProperty.h"

#include "ptp/PTPCodeTable.h"
#include "ptp/PTPFormat.h"

namespace CanonProperty {

QString name(std::uint16_t code)
{
    // A named constant needs a row here to get a display name: captureDestination has none and
    // shows as "Property 0xD11C". afMode shares its code with focusMode, so it shows as "Focus
    // Mode".
    static constexpr PTPCodeEntry names[] = {
        {aperture, "Aperture"},
        {shutterSpeed, "Shutter Speed"},
        {iso, "ISO"},
        {exposureMode, "Exposure Mode"},
        {driveMode, "Drive Mode"},
        {exposureComp, "Exposure Compensation"},
        {whiteBalance, "White Balance"},
        {meteringMode, "Metering"},
        {focusMode, "Focus Mode"},
        {imageQuality, "Image Quality"},
        {batteryLevel, "Battery"},
        {availableShots, "Available Shots"},
        {pictureStyle, "Picture Style"},
    };
    if (const char* text = ptpCodeName(names, code))
        return QString::fromLatin1(text);
    return QStringLiteral("Property 0x") + ptpHex4(code);
}

ValueLayout valueLayout(std::uint16_t code)
{
    struct Entry {
        std::uint16_t code;
        ValueLayout layout;
    };
    // From the EOS 60D's event stream: these values are not one word.
    static constexpr Entry entries[] = {
        {0xD115, ValueLayout::text}, // owner
        {0xD1AF, ValueLayout::text}, // body serial number
        {0xD1D0, ValueLayout::text}, // artist
        {0xD1D1, ValueLayout::text}, // copyright
        {0xD1D8, ValueLayout::text}, // lens name
        {imageQuality, ValueLayout::imageQuality}, {0xD121, ValueLayout::imageQuality}, // image quality, card 1
        {0xD122, ValueLayout::imageQuality}, // image quality, card 2
    };
    // Code 0xD121 finds its row and gives the image-quality layout; 0xD103 has no row and falls
    // through to one word.
    for (const auto& entry : entries) {
        if (entry.code == code)
            return entry.layout;
    }
    return ValueLayout::word;
}

} // namespace CanonProperty
