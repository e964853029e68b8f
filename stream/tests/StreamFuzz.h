// The stream library's fuzz targets beside the parsers' one (StreamFuzz.cpp): the FTP reply reader
// and the chunked reader, each a function of arbitrary bytes that traps when an invariant breaks. Each
// runs as a libFuzzer target of its own (FtpReplyFuzz.cpp, ChunkedFuzz.cpp) and inside the test
// program (StreamFuzzTests.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace streamfuzz {

// The first byte picks a piece size; the rest is control-connection text, read into replies in pieces
// of that size and in pieces as large as the buffer takes: both must give the same replies, no reply
// is the opening line of a multi-line one, and the held text stays within its cap.
void FtpReplies(const uint8_t* data, size_t size);

// The first byte picks the bytes to pass over (a range answered from the beginning), the second a piece
// size; the rest is a chunked body. Decoded in pieces, in one piece and by a plain reference decoder
// (with the skip applied to its output), the data, the end and the refusal of a malformed size line
// must agree.
void ChunkedBody(const uint8_t* data, size_t size);

}  // namespace streamfuzz
