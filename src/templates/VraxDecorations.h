#pragma once

#include "templates/VraxColor.h"

#include <QSizeF>

/// The decorations of text-box and stamp layers. A layer without the element
/// has no record; a record whose `enabled` is false is an element switched off.
/// Records are equal when every field is, numbers compared exactly.

struct VraxShadowAttrs {
    bool enabled;
    double blur;
    VraxColor color;
    QSizeF offset; ///< width to the right, height downwards

    friend bool operator==(const VraxShadowAttrs& a, const VraxShadowAttrs& b);
};

struct VraxBorderAttrs {
    bool enabled;
    bool clipsContent;
    VraxColor color;
    double width;

    friend bool operator==(const VraxBorderAttrs& a, const VraxBorderAttrs& b);
};

struct VraxBackgroundAttrs {
    bool enabled;
    VraxColor color;

    friend bool operator==(const VraxBackgroundAttrs& a, const VraxBackgroundAttrs& b);
};
