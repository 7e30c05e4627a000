// libFuzzer target: the VRAX template, canvas and package readers and the
// serializer's checks over arbitrary bytes. Built and run by
// tests/fuzz/run-template-fuzz (g++, AddressSanitizer).
#include "templates/VraxReaderFuzzing.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv); // the readers use Qt's text codecs and time zones
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzVraxReaders(data, size);
    return 0;
}

// g++ also traces floating-point comparisons, which libFuzzer has no hooks for.
extern "C" void __sanitizer_cov_trace_cmpf(float, float)
{
}
extern "C" void __sanitizer_cov_trace_cmpd(double, double)
{
}
