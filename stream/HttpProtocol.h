// The text forms of HTTP that the stream reads and writes, apart from the network: the response header
// block, the chunked transfer coding, base64 credentials and the proxy address.
//
// Every parser here reads outside data: it is bounded by the bytes it is given and by its caps, and
// answers a failure instead of reading or growing past them.
//
// Threading: values owned by one stream; the functions are pure.
#pragma once

#include <cstdint>

#include "framework/foundation/TString.h"
#include "stream/INetStream.h"
#include "stream/NetHeaderList.h"

namespace http {

// The most bytes a response header block may take before it ends.
constexpr int kMaxHeaderBlock = 64 * 1024;
// The most characters a chunk-size line may hold (a size and any extensions).
constexpr int kMaxChunkLine = 4096;

// Reads a response header block line by line as its bytes arrive. A line ends at LF (CRs right before
// it are dropped). The first line gives the pseudo headers "respondant" (up to the first blank or tab:
// "HTTP/1.1", "ICY"), "code" (the next token; its decimal value is the status) and "message" (the rest).
// Every following line is a header "name: value" (name without trailing blanks, value without blanks
// around it) appended in order; an empty line, or a line without ':', ends the block.
//
// A CR that is followed by anything but another CR or the LF refuses the block: a server that ends its
// lines with CR alone would otherwise have its headers and the start of its body read as one line,
// and a CR inside a value would end the line for one reader of it and not for another.
class ResponseHeaderParser {
 public:
  // Takes the lines of data[0..length) that it has not seen yet (data holds everything received so
  // far, from the block's first byte on). True once the block has ended; false while it needs more,
  // and for good once it is refused.
  bool Feed(const char* data, int length, NetHeaderList* headers);
  bool Ended() const { return m_ended; }
  bool Refused() const { return m_refused; }
  // Bytes of data that the block took, its ending line included: the body begins there.
  int BlockLength() const { return m_scanned; }
  static constexpr int kNoStatus = -1;
  // The decimal status of the first line; kNoStatus when it had none.
  int Status() const { return m_status; }

 private:
  void FirstLine(const char* line, int length, NetHeaderList* headers);
  void HeaderLine(const char* line, int length, NetHeaderList* headers);

  int m_scanned = 0;
  bool m_first = true;
  bool m_ended = false;
  bool m_refused = false;
  int m_status = kNoStatus;
};

// Removes the chunked transfer coding from a body in place, piece by piece: while a chunk has bytes
// left they are kept; then the characters up to the next CR or LF are a chunk-size line (empty lines,
// such as the one after the chunk data, are skipped). A size line is one or more hexadecimal digits,
// the next chunk's size, optionally followed by blanks and an extension after ';' (ignored), or by
// blanks alone. Size 0 ends the body. Anything else (a sign, a size without digits, text after the
// digits) is malformed: a line that says no size must not be taken as the last chunk, which would
// end a body that is cut or garbled as if it were complete.
class ChunkedDecoder {
 public:
  static constexpr int kMalformed = -1;

  void Reset();
  // Decodes data[0..length) in place: the data bytes now at data[0..], or kMalformed for a size line
  // that is not one of the above, longer than kMaxChunkLine, or with more than 15 hexadecimal digits.
  // Nothing after the end of the body is kept.
  int Decode(char* data, int length);
  bool Ended() const { return m_ended; }

 private:
  bool EndLine();

  int64_t m_left = 0;  // data bytes left in the current chunk
  bool m_ended = false;
  bool m_afterCr = false;  // the last size line ended with CR: an LF right after it is the same line end
  char m_line[kMaxChunkLine];
  int m_lineLength = 0;
};

// What one pass of a read takes out of the bytes a receive gave: the chunked coding when the body has
// it, then the bytes before the offset that was asked for when the server sent the resource from its
// beginning (a range answered with the whole body).
class BodyDecoder {
 public:
  static constexpr int kMalformed = ChunkedDecoder::kMalformed;

  void Reset(bool chunked, int64_t skip);
  // Decodes data[0..received) in place: the data bytes now at data[0..] (0 when the pass gave none), or
  // kMalformed (the chunked coding).
  int Take(char* data, int received);
  // The last chunk has come: no more data follows.
  bool Ended() const { return m_chunked && m_chunks.Ended(); }
  bool Chunked() const { return m_chunked; }
  // Bytes still to be passed over before the first data byte.
  int64_t Skip() const { return m_skip; }
  // How many bytes a pass may receive for size data bytes, when limit data bytes (or
  // kNetUnknownLength) are still expected: never beyond the end of an announced body.
  int WireWant(int size, int64_t limit) const;

 private:
  bool m_chunked = false;
  int64_t m_skip = 0;
  ChunkedDecoder m_chunks;
};

// The first byte, and the count of bytes, of a 206 answer's Content-Range ("bytes first-last/total",
// the total may be "*"): false when the text is not of that form or last is before first.
bool ParseContentRange(const char* text, int64_t* first, int64_t* count);

// The body's length from the response headers: kNetUnknownLength when no Content-Length is a number;
// false when two Content-Length headers disagree (one of them frames the body wrongly, and which one
// cannot be told).
bool ContentLengthOf(INetHeaderList& headers, int64_t* length);

// The standard base64 alphabet, padded with '=' to a multiple of four characters.
TString<char> Base64Encode(const void* bytes, int length);

// The decimal value of a Content-Length text (blanks around it allowed); nettext::kNotANumber (-1,
// as an unknown length) when it is not a number or does not fit in 63 bits.
int64_t ParseLength(const char* text);

// A proxy address: a host name, optionally ':' and a decimal port (8080 when absent); blanks around
// the host are dropped. *port is kBadPort (NetUrl.h) for a port that is not 1..65535.
void ParseProxyAddress(const char* address, TString<char>* host, int32_t* port);

}  // namespace http
