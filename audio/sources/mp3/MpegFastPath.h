// The fast-path chain of the MPEG decoding core: the SSE and AVX2 filterbanks
// run over their plain C++ twins, which are the reference. The levels form a
// chain, Plain < Sse < Avx2; the highest the processor runs is chosen once
// at start-up (SSE2 is the x86-64 baseline; AVX2 only where the processor
// reports it), and each level can be switched off by an environment
// variable (any value but "" or "0"): ZB2_MP3_NO_AVX2 leaves the SSE level,
// ZB2_MP3_PLAIN the plain twin alone, so tests and bug reports can run any
// level by itself.
#pragma once

enum class MpegFastPath { Plain = 0, Sse = 1, Avx2 = 2 };

// Whether this processor runs the level.
bool MpegFastPathRuns(MpegFastPath level);
// The level asked for, or the highest below it that this processor runs.
MpegFastPath MpegRunnableFastPath(MpegFastPath wanted);
// The level chosen at start-up.
MpegFastPath MpegDefaultFastPath();
// "plain", "sse", "avx2".
const char* MpegFastPathName(MpegFastPath level);
