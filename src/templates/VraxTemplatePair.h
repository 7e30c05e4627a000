#pragma once

#include "templates/VraxTemplateOrientation.h"

#include <QString>

#include <optional>

/// Landscape and portrait versions of a template lie side by side under names
/// that differ only in a last token ("Party_ls.xml", "Party_prt.xml").
namespace VraxTemplatePair {

struct Parsed {
    QString base;
    VraxTemplateOrientation orient;
};

/// The base name and orientation that a file's name tells. The token follows
/// the last "_" or white space of the trimmed name without its extension.
Parsed parse(const QString& path);

/// The file beside `forCurrent` with the same base (letter case ignored) and
/// the `desired` orientation, else the first one without a token; none when
/// the current file already has that orientation, when nothing fits, or when
/// the match is the current file itself.
std::optional<QString> findSibling(const QString& forCurrent, VraxTemplateOrientation desired);

} // namespace VraxTemplatePair
