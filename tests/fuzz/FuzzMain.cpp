// What every fuzzer built in the sanitizer tree shares: the application
// object the readers need (text codecs, time zones, standard paths).
#include <QCoreApplication>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}
