// libFuzzer target: every dataset and event decoder of the PTP library over
// arbitrary bytes. Built and run by tests/fuzz/run-ptp-fuzz (clang, AddressSanitizer).
#include "ptp/DecodeEverything.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    ptptest::decodeEverything(bytes, [](bool holds, const char* what) {
        if (!holds) {
            std::fprintf(stderr, "broken: %s\n", what);
            std::abort();
        }
    });
    return 0;
}
