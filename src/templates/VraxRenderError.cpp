/*
 * Words each kind of render error as one line with the template's size, written in the C locale
 * with up to ten significant digits, so that 1200.5 by 800 reads "1200.5 x 800" under any system
 * language.
 */
#include "templates/VraxRenderError.h"

#include <QLocale>

namespace {

QString sizeText(const QSizeF& size)
{
    const QLocale c = QLocale::c();
    return c.toString(size.width(), 'g', 10) + QStringLiteral(" x ") + c.toString(size.height(), 'g', 10);
}

} // namespace

QString VraxRenderError::message() const
{
    switch (kind) {
    case Kind::emptyCanvas:
        return QStringLiteral("template size %1 is less than one pixel on a side").arg(sizeText(size));
    case Kind::canvasTooLarge: return QStringLiteral("template size %1 is too large for a canvas").arg(sizeText(size));
    case Kind::noBitmap: return QStringLiteral("no memory for a canvas of %1").arg(sizeText(size));
    }
    return {};
}
