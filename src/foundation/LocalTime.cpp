/*
 * Builds local times, counting from the day's start when the direct construction is invalid.
 */
#include "foundation/LocalTime.h"

QDateTime localDateTime(QDate date, QTime time)
{
    if (!date.isValid() || !time.isValid())
        return {};
    const QDateTime local(date, time);
    if (local.isValid())
        return local;
    return date.startOfDay().addMSecs(time.msecsSinceStartOfDay());
}
