#pragma once

#include <QString>

#include <cstdint>

/// Canon EOS vendor property codes the system knows.
namespace CanonProperty {
inline constexpr std::uint16_t aperture = 0xD101;
inline constexpr std::uint16_t shutterSpeed = 0xD102;
inline constexpr std::uint16_t iso = 0xD103;
inline constexpr std::uint16_t exposureMode = 0xD105;
inline constexpr std::uint16_t driveMode = 0xD106;
inline constexpr std::uint16_t exposureComp = 0xD104;
inline constexpr std::uint16_t whiteBalance = 0xD109;
inline constexpr std::uint16_t meteringMode = 0xD107;
inline constexpr std::uint16_t focusMode = 0xD108;
inline constexpr std::uint16_t imageQuality = 0xD120;
/// A second name for the focus-mode code; there is no separate AF-mode code.
inline constexpr std::uint16_t afMode = 0xD108;
inline constexpr std::uint16_t batteryLevel = 0xD111;
inline constexpr std::uint16_t availableShots = 0xD11B;
inline constexpr std::uint16_t captureDestination = 0xD11C;
inline constexpr std::uint16_t pictureStyle = 0xD110;

/// The display name of a code, or "Property 0x%04X" for codes without one.
QString name(std::uint16_t code);

/// How a property's value is laid out in a property-changed event record.
enum class ValueLayout {
    /// One 32-bit word.
    word,
    /// ASCII text up to a zero byte (owner, artist, copyright, serial, lens name).
    text,
    /// An image-quality value (the image-quality property and its card variants).
    imageQuality,
};

/// The layout of a property's event value; one word unless the table says otherwise.
ValueLayout valueLayout(std::uint16_t code);
} // namespace CanonProperty
