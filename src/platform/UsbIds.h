#pragma once

#include <array>
#include <cstdint>
#include <string_view>

/// USB vendor and product ids the program knows, in one place.
namespace UsbIds {

inline constexpr std::uint16_t canonVendor = 0x04A9;
inline constexpr std::uint16_t nikonVendor = 0x04B0;
inline constexpr std::uint16_t appleVendor = 0x05AC;

/// The Nikon bodies that are used; every other Nikon product is skipped.
inline constexpr std::array<std::uint16_t, 2> supportedNikonProducts{0x0429, 0x043F};
/// An iPhone's product id, as the simulated phone announces it.
inline constexpr std::uint16_t iPhoneProduct = 0x12A8;

struct Manufacturer {
    std::uint16_t vendor;
    std::string_view name;
};

/// Camera makers by vendor id, as the camera status names them. 0x04B4 is
/// Cypress, whose chips many devices carry; Leica is 0x1A98.
inline constexpr std::array<Manufacturer, 9> cameraManufacturers{{
    {canonVendor, "Canon"},
    {nikonVendor, "Nikon"},
    {0x054C, "Sony"},
    {0x04CB, "Fujifilm"},
    {0x04DA, "Panasonic"},
    {0x07B4, "OM System"},
    {0x04E8, "Samsung"},
    {0x040A, "Kodak"},
    {0x1A98, "Leica"},
}};

} // namespace UsbIds
