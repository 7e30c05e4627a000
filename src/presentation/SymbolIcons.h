#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <span>

/// A symbol name the views use (as in "xmark.circle.fill") and the
/// freedesktop icon that stands for it, named as in the Breeze theme.
struct SymbolIcon {
    const char* symbol;
    const char* themeIcon;
};

namespace SymbolIcons {

/// Every symbol the program shows, sorted by symbol name.
std::span<const SymbolIcon> table();

/// The theme icon for a symbol; none for a name not in the table.
std::optional<QString> themeIconName(QStringView symbol);

/// The Qt resource path of the bundled SVG drawn when the desktop's icon theme
/// lacks the theme icon (":/symbols/<symbol>.svg").
QString fallbackResource(QStringView symbol);

} // namespace SymbolIcons
