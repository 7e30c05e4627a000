// What every fuzz target shares: the application object the readers need
// (text codecs, time zones, standard paths, image plugins; a GUI one, on the
// offscreen platform unless told otherwise, for the targets that lay out text
// or turn video frames into pictures, as the video backend draws them through
// the platform's graphics) and a log that writes nowhere: a reader that logs
// each refused input would otherwise spend the run on the console. Qt's own
// warnings about the inputs (an unknown colour name in a page) go the same
// way; its critical and fatal messages still reach the console.
#include "foundation/Log.h"

#include <cstdio>

#ifdef QUORVEX_FUZZ_GUI_APPLICATION
#include <QGuiApplication>
using FuzzApplication = QGuiApplication;
#else
#include <QCoreApplication>
using FuzzApplication = QCoreApplication;
#endif

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
#ifdef QUORVEX_FUZZ_GUI_APPLICATION
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s (%s:%d)\n", qPrintable(message), context.file ? context.file : "", context.line);
    });
    static FuzzApplication app(*argc, *argv);
    Log::shared().setSinks({});
    return 0;
}
