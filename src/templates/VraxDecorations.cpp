/*
 * Compares decoration records field by field, so switched-off records still differ when their
 * colours or sizes do, and a record holding NaN is unequal even to itself.
 */
#include "templates/VraxDecorations.h"

// QSizeF's own comparison is fuzzy; decorations compare exactly.
bool operator==(const VraxShadowAttrs& a, const VraxShadowAttrs& b)
{
    return a.enabled == b.enabled && a.blur == b.blur && a.color == b.color && a.offset.width() == b.offset.width()
        && a.offset.height() == b.offset.height();
}

bool operator==(const VraxBorderAttrs& a, const VraxBorderAttrs& b)
{
    return a.enabled == b.enabled && a.clipsContent == b.clipsContent && a.color == b.color && a.width == b.width;
}

bool operator==(const VraxBackgroundAttrs& a, const VraxBackgroundAttrs& b)
{
    return a.enabled == b.enabled && a.color == b.color;
}
