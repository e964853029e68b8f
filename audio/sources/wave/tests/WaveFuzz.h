// The fuzz target of the wave header reader and converter (WaveFuzz.cpp) as
// the tests drive it.
#pragma once

#include <cstddef>
#include <cstdint>

// Runs one input as the target does: the bytes as a wave file in memory,
// its header read, and, when the converter takes the format, its data chunk
// converted in pieces of the decoder's size. Answers a digest of the header's
// fields and of every sample made, so seeded runs can be pinned.
uint32_t WaveFuzzRun(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
