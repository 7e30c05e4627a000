// What every fuzz target shares: the application object the readers need
// (text codecs, time zones, standard paths, image plugins; a GUI one for the
// targets that turn video frames into pictures, as the video backend draws
// them through the platform's graphics) and a log that
// writes nowhere: a reader that logs each refused input would otherwise
// spend the run on the console.
#include "foundation/Log.h"

#ifdef QUORVEX_FUZZ_GUI_APPLICATION
#include <QGuiApplication>
using FuzzApplication = QGuiApplication;
#else
#include <QCoreApplication>
using FuzzApplication = QCoreApplication;
#endif

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static FuzzApplication app(*argc, *argv);
    Log::shared().setSinks({});
    return 0;
}
