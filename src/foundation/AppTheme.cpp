/*
 * Looks up a theme's label and appearance; `pictavo` has a null label, so it takes the
 * application's name, and counts as dark.
 */
#include "foundation/AppTheme.h"

#include "foundation/Bundle.h"

QString displayName(AppTheme theme)
{
    if (const char* name = rawTextCase(theme).displayName)
        return QString::fromLatin1(name);
    return Bundle::main().appName();
}

ColorScheme colorScheme(AppTheme theme)
{
    return theme == AppTheme::light ? ColorScheme::light : ColorScheme::dark;
}
