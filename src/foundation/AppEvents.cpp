/*
 * Provides one shared AppEvents object, built on the first call.
 */
#include "foundation/AppEvents.h"

AppEvents& AppEvents::shared()
{
    static AppEvents events;
    return events;
}
