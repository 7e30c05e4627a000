#pragma once

#include "foundation/RawTextEnum.h"

#include <QString>
#include <QStringView>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

/// Elements a reader does not know, as (name, text) in the order they ended.
using VraxExtras = std::vector<std::pair<QString, QString>>;

/// One template of a print output, with its role.
struct VraxCanvasTemplate {
    QUuid id; ///< new on every reading
    QString role;
    QString filepath;
};

/// A place a print output goes to: a printer queue or a file path.
struct VraxCanvasDestination {
    enum class Kind : std::uint8_t { printer, filepath };

    QUuid id; ///< new on every reading
    Kind kind;
    std::optional<QString> queue;
    std::optional<QString> model;
    std::optional<QString> papersize;
    std::optional<QString> gravity;
    std::optional<std::int64_t> copies;
    std::optional<QString> filepath;
    VraxExtras extras;
};

/// The `type` attribute of a destination, matched exactly.
template <>
struct RawTextCases<VraxCanvasDestination::Kind> {
    static constexpr std::array<RawTextCase<VraxCanvasDestination::Kind>, 2> cases{{
        {VraxCanvasDestination::Kind::printer, "printer", "printer"},
        {VraxCanvasDestination::Kind::filepath, "filepath", "filepath"},
    }};
};

/// One VRAX canvas: a print output, read from its own file or embedded in a package.
struct VraxCanvas {
    QString id; ///< the file read (a package's file for an embedded canvas)
    QString name;
    std::optional<QString> canvasURL;
    std::vector<VraxCanvasTemplate> templates;
    QString whatToPrint;
    QString photoEffect;
    std::vector<VraxCanvasDestination> destinations;
    VraxExtras extras;
};
