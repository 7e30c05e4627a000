// What every fuzz target shares: the application object the readers need
// (text codecs, time zones, standard paths, image plugins) and a log that
// writes nowhere: a reader that logs each refused input would otherwise
// spend the run on the console.
#include "foundation/Log.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    Log::shared().setSinks({});
    return 0;
}
