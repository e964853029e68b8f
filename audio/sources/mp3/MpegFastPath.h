// The fast-path chain of the MPEG decoding core: the SSE filterbanks run over
// their plain C++ twins, which are the reference. The choice is made once at
// start-up; the environment variable ZB2_MP3_PLAIN (any value but "" or "0")
// switches the fast path off so tests and bug reports can run the twin alone.
// SSE2 is the x86-64 baseline, so no processor test is needed.
#pragma once

enum class MpegFastPath { Plain = 0, Sse = 1 };

MpegFastPath MpegDefaultFastPath();
