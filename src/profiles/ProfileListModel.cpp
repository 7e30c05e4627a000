/*
 * Hands the trimming of typed profile names to trimBlanks.
 */
#include "profiles/ProfileListModel.h"

#include "foundation/Blanks.h"

QString ProfileListModel::trimmedName(const QString& name)
{
    return trimBlanks(name);
}
