// libFuzzer target: the VRAX template, canvas and package readers and the
// serializer's checks over arbitrary bytes. Built in the sanitizer tree (see
// CMakeLists.txt here) and run by tests/fuzz/run-fuzzers, seeded with the
// template fixtures.
#include "templates/VraxReaderFuzzing.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzVraxReaders(data, size);
    return 0;
}
