// What every fuzz target shares: the application object the readers need
// (text codecs, time zones, standard paths, image plugins) and a log that
// writes nowhere: a reader that logs each refused input would otherwise
// spend the run on the console.
#include "foundation/Log.h"

#ifdef QUORVEX_FUZZ_GUI
#include <QGuiApplication>
using FuzzApplication = QGuiApplication; // fonts and layout, on the offscreen platform
#else
#include <QCoreApplication>
using FuzzApplication = QCoreApplication;
#endif

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
#ifdef QUORVEX_FUZZ_GUI
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    static FuzzApplication app(*argc, *argv);
    Log::shared().setSinks({});
    return 0;
}
