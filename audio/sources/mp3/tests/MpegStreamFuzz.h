// The fuzz target of the MPEG stream layer (MpegStreamFuzz.cpp), shared by the
// mpeg_stream_fuzz program and the decoder's suite, which also holds the frame
// decoder's target.
#pragma once

#include <cstddef>
#include <cstdint>

// One input as a stream a reader hands a decoder: byte 0 its shape (bit 0
// through the ID3 tag filter, which passes the stream on without its tags;
// bit 1 the reader knows the length; bit 2 the reader can seek once the
// stream is set up; bits 3-7 the packet size), byte 1 the moves made between frames, bytes 2-3 a seek time
// (tens of ms), byte 4 the search limit; the rest is the stream. Frames are
// searched and read as the decoder reads them (the tag frame passed over,
// resynchronised after garbage and cut frames, rejected frames searched
// again, seeks, rewinds and the total time between them). Needs the framework
// bound to a configuration that holds the audio system (packets) and, for
// bit 0, the tag filter; the caller binds it. Traps on what the run checks:
// every frame read is the frame its header describes, within the buffer.
// Answers how many frames were read.
int MpegStreamFuzzRun(const uint8_t* data, size_t size);
