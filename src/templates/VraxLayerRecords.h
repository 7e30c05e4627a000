#pragma once

#include "templates/VraxColor.h"
#include "templates/VraxDecorations.h"
#include "templates/VraxGravity.h"

#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>

/// The five kinds of template layer. Each begins with its `frame` (template
/// units, origin top-left, y downwards) and its `zindex` (drawing order,
/// ascending). Built by the template reader with every field given.

/// A picture file drawn into the frame.
struct VraxGraphicLayer {
    QRectF frame;
    std::int64_t zindex;
    QString filepath;
    VraxGravity gravity;
    bool hasMovableFrame;
    bool hasReplaceableContent;
};

/// A photo slot, filled with the image supplied under `key`; `filepath` is
/// never drawn.
struct VraxImageLayer {
    QRectF frame;
    std::int64_t zindex;
    QString key;
    QString filepath;
};

/// A fixed text.
struct VraxTextboxLayer {
    QRectF frame;
    std::int64_t zindex;
    QString string;
    QString fontName;
    double fontSize;
    VraxColor color;
    QString textAlignment; ///< as written; the editors write "left", "center", "right"
    double textOpacity; ///< 1 = opaque
    double rotation; ///< radians about the frame's centre
    bool autorotate;
    bool excludeFromPrintToFile;
    bool excludeFromPrintToPrinter;
    bool hasMovableFrame;
    bool hasReplaceableContent;
    std::optional<VraxShadowAttrs> shadow;
    std::optional<VraxBorderAttrs> border;
    std::optional<VraxBackgroundAttrs> background;
};

/// Another template file drawn into the frame.
struct VraxNodeLayer {
    QRectF frame;
    std::int64_t zindex;
    QString filepath;
    QString key;
};

/// A text computed when the template is drawn (see resolveStampValue).
struct VraxStampLayer {
    QRectF frame;
    std::int64_t zindex;
    QString key; ///< which value, compared without regard to case
    QString stringFormat;
    QString prefixString;
    bool hideExtension;
    bool hideImageNumber;
    QString fontName;
    double fontSize;
    VraxColor color;
    QString textAlignment;
    double textOpacity;
    double rotation;
    bool autorotate;
    bool excludeFromPrintToFile;
    bool excludeFromPrintToPrinter;
    std::optional<VraxShadowAttrs> shadow;
    std::optional<VraxBorderAttrs> border;
    std::optional<VraxBackgroundAttrs> background;
};
