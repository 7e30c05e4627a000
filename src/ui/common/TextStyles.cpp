#include "ui/common/TextStyles.h"

#include <QFontDatabase>

namespace ui {

QFont textStyleFont(const QFont& body, TextStyle style)
{
    double points = 13;
    bool bold = false;
    switch (style) {
    case TextStyle::title2: points = 17; break;
    case TextStyle::headline: bold = true; break;
    case TextStyle::subheadline: points = 11; break;
    case TextStyle::caption: points = 10; break;
    case TextStyle::caption2: points = 9.5; break;
    }
    QFont f = body;
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * points / 13.0);
    else
        f.setPixelSize(std::max(1, static_cast<int>(f.pixelSize() * points / 13.0)));
    if (bold)
        f.setWeight(QFont::DemiBold);
    return f;
}

QFont monospacedStyleFont(const QFont& body, TextStyle style)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSizeF(textStyleFont(body, style).pointSizeF());
    return f;
}

} // namespace ui
