/*
 * Turns HTTP text into values and back: response header blocks, chunked bodies, Content-Range and
 * Content-Length values, base64 text and proxy addresses. The header parser and the body decoders
 * keep their position between calls, so a line or a chunk may be split over several receives. A
 * header block is fed from its first byte each time, while a body is decoded in place, piece by
 * piece. BodyDecoder first lets ChunkedDecoder strip the coding when the body has it, then drops
 * the bytes before the wanted offset. The remaining functions keep no state and report bad text
 * through their result or an output value.
 */
#include "stream/HttpProtocol.h"

#include <algorithm>
#include <cstring>

#include "framework/foundation/PathUtils.h"
#include "stream/NetText.h"
#include "stream/NetUrl.h"

namespace http {

namespace {

using nettext::IsBlank;
using nettext::SkipBlanks;
using nettext::Slice;
using nettext::TrimEnd;

constexpr int32_t kDefaultProxyPort = 8080;

// True when [begin, end) holds a CR followed by anything but another CR: end is a line's LF, or the
// end of what has arrived (a CR there may still be followed by its LF).
bool HasBareCr(const char* begin, const char* end) {
  // For "a\r\r\n" the range ends before the LF: the first CR is followed by a CR, the second is
  // the last byte, so the line passes. "a\rb" is refused.
  for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)))); ++p) {
    if (p + 1 == end) return false;
    if (p[1] != '\r') return true;
  }
  return false;
}

}  // namespace

// Keeps an offset into data, not a pointer, so the caller's buffer may move between calls as long
// as it still starts at the block's first byte.
bool ResponseHeaderParser::Feed(const char* data, int length, NetHeaderList* headers) {
  while (!m_ended && !m_refused) {
    const void* lf = std::memchr(data + m_scanned, '\n', static_cast<size_t>(length - m_scanned));
    const char* stop = lf ? static_cast<const char*>(lf) : data + length;
    // Tested before the missing LF is considered, so a block whose lines end in CR alone is
    // refused at once instead of waiting for an LF that may not come.
    if (HasBareCr(data + m_scanned, stop)) {
      m_refused = true;
      break;
    }
    // m_scanned stays at the start of the unfinished line, so the next call searches that line
    // again from its beginning.
    if (!lf) break;
    const char* line = data + m_scanned;
    const char* end = static_cast<const char*>(lf);
    m_scanned = static_cast<int>(end - data) + 1;
    while (end > line && end[-1] == '\r') --end;
    if (m_first) {
      m_first = false;
      FirstLine(line, static_cast<int>(end - line), headers);
    } else {
      HeaderLine(line, static_cast<int>(end - line), headers);
    }
  }
  return m_ended;
}

// "HTTP/1.1 404 Not Found" gives "HTTP/1.1", "404" and "Not Found", with status 404. Missing parts
// are appended as empty text.
void ResponseHeaderParser::FirstLine(const char* line, int length, NetHeaderList* headers) {
  const char* end = line + length;
  const char* p = line;
  while (p < end && !IsBlank(*p)) ++p;
  headers->Append("respondant", Slice(line, p).Chars());
  const char* code = SkipBlanks(p, end);
  p = code;
  while (p < end && !IsBlank(*p)) ++p;
  TString<char> codeText = Slice(code, p);
  headers->Append("code", codeText.Chars());
  headers->Append("message", Slice(SkipBlanks(p, end), end).Chars());
  // The status is the decimal value of the token's leading digits (at most nine are read).
  int status = 0, digits = 0;
  // Nine digits give at most 999999999, which fits in an int.
  for (const char* d = codeText.Chars(); *d >= '0' && *d <= '9' && digits < 9; ++d, ++digits)
    status = status * 10 + (*d - '0');
  m_status = digits > 0 ? status : kNoStatus;
}

void ResponseHeaderParser::HeaderLine(const char* line, int length, NetHeaderList* headers) {
  const char* end = line + length;
  const char* p = SkipBlanks(line, end);
  const char* colon = static_cast<const char*>(std::memchr(p, ':', static_cast<size_t>(end - p)));
  // m_scanned is already past this line, so BlockLength counts it.
  if (p == end || !colon) {
    m_ended = true;
    return;
  }
  const char* value = SkipBlanks(colon + 1, end);
  headers->Append(Slice(p, TrimEnd(p, colon)).Chars(), Slice(value, TrimEnd(value, end)).Chars());
}

void ChunkedDecoder::Reset() {
  m_left = 0;
  m_ended = false;
  m_afterCr = false;
  m_lineLength = 0;
}

bool ChunkedDecoder::EndLine() {
  // Returning before the size check keeps the line end after a chunk's data from being rejected as
  // a size without digits.
  if (m_lineLength == 0) return true;  // the empty line after a chunk's data
  const char* line = m_line;
  const char* end = m_line + m_lineLength;
  int64_t size = 0;
  const char* p = line;
  for (; p < end && HexDigitValue(*p) != kNotHex; ++p) {
    // Fifteen hexadecimal digits reach at most 2^60 - 1, so size cannot overflow int64_t. "1A;x"
    // gives 1 * 16 + 10 = 26.
    if (p - line == 15) return false;
    size = size * 16 + HexDigitValue(*p);
  }
  // At least one digit, then nothing but blanks, or blanks and an extension.
  if (p == line) return false;
  p = SkipBlanks(p, end);
  if (p != end && *p != ';') return false;
  m_lineLength = 0;
  m_left = size;
  if (size == 0) m_ended = true;
  return true;
}

// For "3\r\nabc\r\n0\r\n" the size line sets m_left to 3, "abc" moves to the front, the empty line
// is skipped, and size 0 ends the loop with 3 returned.
int ChunkedDecoder::Decode(char* data, int length) {
  int out = 0;
  for (int in = 0; in < length && !m_ended;) {
    // Without this flag the LF of "5\r\n" would count as the first of the five data bytes. It is a
    // member because the CR and LF may arrive in different calls.
    if (m_afterCr) {
      m_afterCr = false;
      if (data[in] == '\n') {
        ++in;
        continue;
      }
    }
    if (m_left > 0) {
      int take = static_cast<int>(m_left < length - in ? m_left : length - in);
      // out never passes in, so the move cannot overwrite bytes still to be read; the two ranges
      // may overlap.
      std::memmove(data + out, data + in, static_cast<size_t>(take));
      out += take;
      in += take;
      m_left -= take;
      continue;
    }
    char c = data[in++];
    if (c == '\r' || c == '\n') {
      m_afterCr = c == '\r';
      if (!EndLine()) return kMalformed;
    } else {
      if (m_lineLength == kMaxChunkLine) return kMalformed;
      m_line[m_lineLength++] = c;
    }
  }
  return out;
}

void BodyDecoder::Reset(bool chunked, int64_t skip) {
  m_chunked = chunked;
  m_skip = skip > 0 ? skip : 0;
  m_chunks.Reset();
}

int BodyDecoder::Take(char* data, int received) {
  int n = m_chunked ? m_chunks.Decode(data, received) : received;
  // Passes kMalformed and an empty pass through before the skip arithmetic.
  if (n <= 0 || m_skip == 0) return n;
  // With 10 bytes to skip, a pass of 4 returns 0 and leaves 6; a following pass of 8 returns 2. A
  // result of 0 therefore does not mean the body has ended.
  int passed = static_cast<int>(std::min<int64_t>(m_skip, n));
  std::memmove(data, data + passed, static_cast<size_t>(n - passed));
  m_skip -= passed;
  return n - passed;
}

int BodyDecoder::WireWant(int size, int64_t limit) const {
  // The coding only adds bytes to the data, so limit data bytes after the skip never take more than
  // skip + limit bytes on the wire.
  if (limit < 0) return size;
  return static_cast<int>(std::min<int64_t>(size, m_skip + limit));
}

// "bytes 100-199/1000" gives first 100 and count 199 - 100 + 1 = 100. The outputs are written
// after the whole text has passed, so a failure leaves them untouched.
bool ParseContentRange(const char* text, int64_t* first, int64_t* count) {
  if (!text || std::strncmp(text, "bytes", 5) != 0) return false;
  const char* end = text + std::strlen(text);
  const char* p = SkipBlanks(text + 5, end);
  // At least one blank must separate the unit from the range.
  if (p == text + 5) return false;
  int64_t from = nettext::LeadingDecimal(p, &p);
  if (from == nettext::kNotANumber || *p++ != '-') return false;
  int64_t to = nettext::LeadingDecimal(p, &p);
  if (to == nettext::kNotANumber || to < from || *p++ != '/') return false;
  if (*p == '*') {
    ++p;
  } else if (nettext::LeadingDecimal(p, &p) == nettext::kNotANumber) {
    return false;
  }
  if (SkipBlanks(p, end) != end) return false;
  *first = from;
  *count = to - from + 1;
  return true;
}

bool ContentLengthOf(INetHeaderList& headers, int64_t* length) {
  *length = kNetUnknownLength;
  bool seen = false;
  for (int i = 0; i < headers.Count(); ++i) {
    if (CompareText(headers.Name(i), "content-length", false) != 0) continue;
    int64_t value = ParseLength(headers.Value(i));
    // Repeated headers with the same value are accepted. A number beside a text that is not a
    // number counts as a disagreement.
    if (seen && value != *length) return false;
    seen = true;
    *length = value;
  }
  return true;
}

TString<char> Base64Encode(const void* bytes, int length) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  TString<char> out;
  // The cap keeps the encoded length, four characters for every three bytes begun, within an int.
  if (!bytes || length <= 0 || length > (INT32_MAX / 4) * 3 - 3) return out;
  const uint8_t* in = static_cast<const uint8_t*>(bytes);
  char* w = out.GetBuffer((length + 2) / 3 * 4);
  if (!w) return out;
  int n = 0;
  // Three bytes make four characters of six bits each; a last group of one or two bytes is padded
  // with zero bits and '=' for each missing byte.
  for (int i = 0; i < length; i += 3) {
    int left = length - i;
    // The single byte 0x4D becomes 0x4D0000, whose top two six-bit values are 19 and 16, giving
    // "TQ==".
    uint32_t group = static_cast<uint32_t>(in[i]) << 16;
    if (left > 1) group |= static_cast<uint32_t>(in[i + 1]) << 8;
    if (left > 2) group |= in[i + 2];
    w[n++] = kAlphabet[(group >> 18) & 0x3F];
    w[n++] = kAlphabet[(group >> 12) & 0x3F];
    w[n++] = left > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=';
    w[n++] = left > 2 ? kAlphabet[group & 0x3F] : '=';
  }
  w[n] = '\0';
  return out;
}

int64_t ParseLength(const char* text) {
  if (!text) return nettext::kNotANumber;
  const char* end = text + std::strlen(text);
  const char* digits = SkipBlanks(text, end);
  const char* after = digits;
  int64_t value = nettext::LeadingDecimal(digits, &after);
  // Text left after the digits makes the whole value invalid, so "42 " is 42 but "42, 42" is not a
  // number.
  return value != nettext::kNotANumber && SkipBlanks(after, end) == end ? value : nettext::kNotANumber;
}

// A null address reads as an empty one, giving an empty host and the default port. The host is set
// even when the port turns out bad.
void ParseProxyAddress(const char* address, TString<char>* host, int32_t* port) {
  const char* begin = address ? address : "";
  const char* end = begin + std::strlen(begin);
  const char* colon = static_cast<const char*>(std::memchr(begin, ':', static_cast<size_t>(end - begin)));
  const char* hostEnd = colon ? colon : end;
  const char* hostBegin = SkipBlanks(begin, hostEnd);
  *host = Slice(hostBegin, TrimEnd(hostBegin, hostEnd));
  *port = kDefaultProxyPort;
  if (!colon) return;
  const char* p = SkipBlanks(colon + 1, end);
  const char* digitsEnd = TrimEnd(p, end);
  int32_t value = 0;
  // A colon with nothing after it is a bad port, not a request for the default.
  if (p == digitsEnd) {
    *port = kBadPort;
    return;
  }
  for (; p < digitsEnd; ++p) {
    // The limit is tested after each digit, so value cannot overflow however long the text is:
    // "65536" fails at its last digit, when 6553 * 10 + 6 passes 65535.
    if (*p < '0' || *p > '9' || (value = value * 10 + (*p - '0')) > 65535) {
      *port = kBadPort;
      return;
    }
  }
  *port = value == 0 ? kBadPort : value;
}

}  // namespace http
