// The fuzz target of the Ogg Vorbis decoder (OggFuzz.cpp), shared by the
// ogg_fuzz program and the decoder's suite.
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/system/contract/IAudioChain.h"

// One input as a stream a reader hands the decoder: byte 0 its shape (bit 0
// float output, else 16-bit; bit 1 the reader knows the length; bit 2 it can
// seek once the chain is set up; bits 3-7 the packet size), bytes 1-2 a seek time (tens of ms), byte 3
// the packet after which the decoder seeks there (0: none); the rest is the
// stream. The decoder of the library probes it in format detection, then
// plays it on the chain: up to 64 packets, the seek, its comments and times
// read between them. Needs the framework bound (the decoder's library and the
// audio system); the chain is the caller's. Traps on what the run checks:
// every packet holds whole frames of its format, no more than a packet's
// capacity, and none follows the one flagged last. Answers how many packets
// came.
int OggFuzzRun(IAudioChain* chain, const uint8_t* data, size_t size);
