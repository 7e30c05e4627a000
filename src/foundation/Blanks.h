#pragma once

#include <QString>

/// Leading and trailing blanks removed: Unicode space separators and the tab.
/// Line breaks stay, unlike QString::trimmed.
QString trimBlanks(const QString& text);
