/*
 * Fuzz entry points for the two readers that must give the same result however their input is cut
 * up: the FTP reply reader and the decoder of the chunked body coding. The leading input bytes
 * choose the piece size, and for the body also how much to skip; the rest is fed to the reader in
 * large and in small pieces. FTP replies are compared between the two runs, while chunked bodies
 * are also compared with Reference, a separate decoder that sees the whole body at once. A
 * disagreement ends in a trap, which the fuzzer reports as a crash.
 */
#include <algorithm>
#include <cstring>
#include <string>

#include "framework/foundation/HexDigit.h"
#include "stream/FtpSession.h"
#include "stream/HttpProtocol.h"
#include "stream/tests/StreamFuzz.h"

namespace streamfuzz {
namespace {

// The replies of text read in pieces of at most piece bytes (0: as much as the buffer takes), one line
// each; *capped when the text held without a line end outgrew its cap.
std::string Replies(const std::string& text, size_t piece, bool* capped) {
  ReceiveBuffer buffer;
  FtpReplyReader reader;
  std::string out;
  for (size_t at = 0; at < text.size();) {
    if (!buffer.MakeRoom(kFtpReplyStep, kMaxFtpReplyBytes)) {
      *capped = true;
      return out;
    }
    size_t n = std::min(text.size() - at, static_cast<size_t>(buffer.FreeCount()));
    if (piece) n = std::min(n, piece);
    std::memcpy(buffer.FreeSpace(), text.data() + at, n);
    buffer.Commit(static_cast<int>(n));
    at += n;
    if (buffer.Available() > kMaxFtpReplyBytes) __builtin_trap();
    FtpReplyLine reply;
    // One piece can complete several lines, so the reader is drained until it asks for more; lines
    // left in the buffer would otherwise count against the cap.
    for (FtpReplyReader::Next next; (next = reader.Take(&buffer, &reply)) != FtpReplyReader::Next::kNeedMore;) {
      // The opening line of a multiline reply must not be handed out as a finished reply.
      if (next == FtpReplyReader::Next::kReply && reply.kind == FtpReplyLine::kOpensMultiline) __builtin_trap();
      // Everything the reader reports goes into the text, so comparing two strings compares all of
      // it.
      out += std::to_string(static_cast<int>(next)) + " " + std::to_string(reply.kind) + " " +
             std::to_string(reply.code) + " " + std::string(reply.codeText.Chars()) + " " +
             std::string(reply.text.Chars(), static_cast<size_t>(reply.text.Length())) + "\n";
    }
  }
  return out;
}

struct Decoded {
  std::string data;
  bool malformed = false;
  bool ended = false;
};

Decoded InPieces(const std::string& body, int64_t skip, size_t piece) {
  http::BodyDecoder decoder;
  decoder.Reset(true, skip);
  Decoded out;
  // A step past the end is harmless, as substr shortens the last piece. Bytes after the final
  // chunk are not fed in.
  for (size_t at = 0; at < body.size() && !decoder.Ended(); at += piece) {
    std::string part = body.substr(at, piece);
    int n = decoder.Take(&part[0], static_cast<int>(part.size()));
    if (n < 0) {
      out.malformed = true;
      return out;
    }
    // The decoder works in place and can only drop framing, so its output never exceeds the piece
    // it was given.
    if (static_cast<size_t>(n) > part.size()) __builtin_trap();
    out.data.append(part, 0, static_cast<size_t>(n));
  }
  out.ended = decoder.Ended();
  return out;
}

// The chunked coding read plainly from the whole body: runs of CR and LF between chunks are line ends;
// a size line is 1 to 15 hexadecimal digits, then blanks, then nothing or ';' and an extension; a CR
// ending it may be followed by its LF; then the chunk's bytes.
Decoded Reference(const std::string& body) {
  Decoded out;
  size_t at = 0;
  for (;;) {
    at = std::min(body.find_first_not_of("\r\n", at), body.size());
    size_t end = body.find_first_of("\r\n", at);
    if (end == std::string::npos) {
      // Without a line end the size line is merely unfinished, and malformed only once it is
      // longer than the limit. "1a" at the end of the body is therefore no error.
      out.malformed = body.size() - at > static_cast<size_t>(http::kMaxChunkLine);
      return out;
    }
    const std::string line = body.substr(at, end - at);
    size_t digits = 0;
    while (digits < line.size() && HexDigitValue(static_cast<unsigned char>(line[digits])) != kNotHex) ++digits;
    size_t rest = line.find_first_not_of(" \t", digits);
    // Fifteen digits stay below 2 to the power of 60, so the sum below cannot overflow. For "1a
    // ;x" there are 2 digits, rest is 3, and the size becomes 1 * 16 + 10 = 26.
    if (line.size() > static_cast<size_t>(http::kMaxChunkLine) || digits == 0 || digits > 15 ||
        (rest != std::string::npos && line[rest] != ';')) {
      out.malformed = true;
      return out;
    }
    uint64_t size = 0;
    for (size_t i = 0; i < digits; ++i) size = size * 16 + static_cast<uint64_t>(HexDigitValue(line[i]));
    if (size == 0) {
      out.ended = true;
      return out;
    }
    at = end + 1;
    if (body[end] == '\r' && at < body.size() && body[at] == '\n') ++at;
    size_t take = static_cast<size_t>(std::min<uint64_t>(size, body.size() - at));
    out.data.append(body, at, take);
    at += take;
    // The body stops inside a chunk: neither ended nor malformed, just incomplete.
    if (take < size) return out;
  }
}

}  // namespace

void FtpReplies(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  bool cappedWhole = false, cappedSplit = false;
  std::string whole = Replies(text, 0, &cappedWhole);
  // The first byte gives pieces of 1 to 64 bytes: 200 % 64 is 8, so pieces of 9.
  std::string split = Replies(text, 1 + data[0] % 64, &cappedSplit);
  // A run that reached the cap stopped early, and where it stopped may depend on the pieces, so
  // only two complete runs are compared.
  if (!cappedWhole && !cappedSplit && whole != split) __builtin_trap();
}

void ChunkedBody(const uint8_t* data, size_t size) {
  if (size < 2) return;
  const int64_t skip = data[0];
  const size_t piece = 1 + data[1] % 64;
  const std::string body(reinterpret_cast<const char*>(data) + 2, size - 2);
  Decoded reference = Reference(body);
  for (size_t cut : {body.size() ? body.size() : size_t{1}, piece}) {
    Decoded plain = InPieces(body, 0, cut);
    Decoded skipped = InPieces(body, skip, cut);
    if (plain.malformed != reference.malformed || skipped.malformed != reference.malformed) __builtin_trap();
    // How much data came out before the error depends on the cut, so for a malformed body only the
    // verdict is compared.
    if (reference.malformed) continue;
    if (plain.ended != reference.ended || skipped.ended != reference.ended) __builtin_trap();
    if (plain.data != reference.data) __builtin_trap();
    // The skip can be longer than the decoded data; min then leaves an empty expectation, where
    // substr would throw for a start past the end.
    if (skipped.data != reference.data.substr(std::min(reference.data.size(), static_cast<size_t>(skip))))
      __builtin_trap();
  }
}

}  // namespace streamfuzz
