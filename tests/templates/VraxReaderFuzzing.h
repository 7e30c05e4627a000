#pragma once

#include <cstddef>
#include <cstdint>

/// Feeds one input to the template, canvas and package readers and to the
/// serializer's layer check and edits, and aborts when an invariant breaks.
/// Shared by the seeded mutation test and the libFuzzer target.
void fuzzVraxReaders(const std::uint8_t* data, std::size_t size);
