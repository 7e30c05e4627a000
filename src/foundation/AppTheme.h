#pragma once

#include "foundation/RawTextEnum.h"

/// The three colour themes of the interface, stored by raw text under `SettingsKeys::appTheme`.
enum class AppTheme { pictavo, light, dark };

/// The light or dark appearance a window asks for while a theme is shown.
enum class ColorScheme { light, dark };

/// Listed in the order the appearance setting shows them; raw texts match
/// exactly ("light" or "Blue" give no theme).
template <>
struct RawTextCases<AppTheme> {
    static constexpr std::array<RawTextCase<AppTheme>, 3> cases{{
        {AppTheme::pictavo, "Pictavo", nullptr}, // shown under the application's name
        {AppTheme::light, "Light", "Light"},
        {AppTheme::dark, "Dark", "Dark"},
    }};
};

/// The brand theme shows the application's name, the others their raw text.
QString displayName(AppTheme theme);

ColorScheme colorScheme(AppTheme theme);
