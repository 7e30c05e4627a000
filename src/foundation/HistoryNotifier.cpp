/*
 * Logs a fatal message and aborts, keeping the declaration's `[[noreturn]]` promise.
 */
#include "foundation/HistoryNotifier.h"

#include <QtGlobal>

void HistoryNotifier::failCapacity()
{
    qFatal("History capacity must be at least 1");
}
