#include "ptp/CanonProperty.h"

#include "ptp/PtpCodeTable.h"
#include "ptp/PtpFormat.h"

namespace CanonProperty {

QString name(std::uint16_t code)
{
    static constexpr PtpCodeEntry names[] = {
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

} // namespace CanonProperty
