// The fuzz target of the MPEG core (Mp3Fuzz.cpp) as the tests drive it.
#pragma once

#include <cstddef>
#include <cstdint>

// Runs one input as the target does and answers a digest of what the plain
// decoder made of it: every answer, and the samples of every frame it wrote
// out (16-bit values; float ones at 16-bit resolution), so a seeded run of
// the target can be pinned by a checksum.
uint32_t Mp3FuzzRun(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
