/*
 * Turns requests and answers into bytes and back. Encoding builds the payload first, then Request
 * puts the head with its length before it. ParseRequest can be called again as bytes arrive: it
 * checks the head, reports the full size through need, and lets ReadPayload fill the request once
 * exactly that many bytes are there. Numbers are put together byte by byte, so the format does not
 * depend on the machine's byte order.
 */
#include "zb2_stub_exe/HandOverProtocol.h"

#include <cstring>

namespace {

constexpr char kRequestMagic[4] = {'Z', 'B', '2', 'H'};
constexpr char kAnswerMagic[4] = {'Z', 'B', '2', 'A'};

void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void Put64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t Get32(const std::string& in, size_t at) {
  uint32_t v = 0;
  // Goes from the highest byte down: bytes 18 00 00 00 (hex) give 24. The cast keeps a byte from
  // 0x80 up from being sign-extended into the higher ones. The caller must have checked that four
  // bytes lie at this offset.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(in[at + size_t(i)]);
  return v;
}

uint64_t Get64(const std::string& in, size_t at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(in[at + size_t(i)]);
  return v;
}

std::string Request(HandOverKind kind, const std::string& payload) {
  std::string out(kRequestMagic, 4);
  Put32(out, static_cast<uint32_t>(kind));
  Put32(out, static_cast<uint32_t>(payload.size()));
  Put32(out, 0);
  return out + payload;
}

// The NUL-ended arguments of a command line's payload; false when the last one is not ended or
// there are too many.
bool SplitArguments(const std::string& payload, std::vector<std::string>* arguments) {
  arguments->clear();
  size_t start = 0;
  while (start < payload.size()) {
    size_t end = payload.find('\0', start);
    // The limit is tested before the append, so exactly kMaxArguments pass and one more is
    // refused. Empty arguments count: "a", NUL, NUL gives "a" and an empty one.
    if (end == std::string::npos || arguments->size() == kMaxArguments) return false;
    arguments->push_back(payload.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

bool ReadPayload(HandOverKind kind, const std::string& payload, HandOverRequest* request) {
  request->kind = kind;
  switch (kind) {
    case HandOverKind::CommandLine:
      return SplitArguments(payload, &request->arguments);
    case HandOverKind::Execute:
      request->text = payload;
      return payload.find('\0') == std::string::npos;
    case HandOverKind::Message:
      // The size test comes first, as the reads here and below go up to byte 23 unchecked.
      if (payload.size() != kMessagePayloadBytes || Get32(payload, 4) != 0) return false;
      request->message = Get32(payload, 0);
      request->first = Get64(payload, 8);
      request->second = static_cast<int64_t>(Get64(payload, 16));
      return true;
  }
  return false;
}

}  // namespace

std::string EncodeCommandLine(const std::vector<std::string>& arguments) {
  std::string payload;
  for (const std::string& a : arguments) payload += a + '\0';
  return Request(HandOverKind::CommandLine, payload);
}

std::string EncodeExecute(const std::string& text) { return Request(HandOverKind::Execute, text); }

std::string EncodeMessage(uint32_t message, uint64_t first, int64_t second) {
  std::string payload;
  Put32(payload, message);
  Put32(payload, 0);
  Put64(payload, first);
  Put64(payload, static_cast<uint64_t>(second));
  return Request(HandOverKind::Message, payload);
}

std::string EncodeAnswer(const HandOverAnswer& answer) {
  std::string out(kAnswerMagic, 4);
  Put32(out, static_cast<uint32_t>(answer.status));
  Put64(out, static_cast<uint64_t>(answer.value));
  return out;
}

ParseState ParseRequest(const std::string& bytes, size_t* need, HandOverRequest* request) {
  *need = kHandOverHeadBytes;
  // A first piece shorter than the magic is compared as far as it goes, so a wrong start is
  // refused at once, while no bytes at all count as incomplete.
  if (bytes.size() < 4) return std::memcmp(bytes.data(), kRequestMagic, bytes.size()) == 0 ? ParseState::Incomplete
                                                                                           : ParseState::Refused;
  if (std::memcmp(bytes.data(), kRequestMagic, 4) != 0) return ParseState::Refused;
  if (bytes.size() < kHandOverHeadBytes) return ParseState::Incomplete;
  uint32_t kind = Get32(bytes, 4), length = Get32(bytes, 8);
  // The length is bounded before it enters *need, by which the server sizes its reads: a message
  // asks for 16 + 24 = 40 bytes.
  if (kind < 1 || kind > 3 || length > kMaxPayloadBytes || Get32(bytes, 12) != 0) return ParseState::Refused;
  *need = kHandOverHeadBytes + length;
  if (bytes.size() < *need) return ParseState::Incomplete;
  if (bytes.size() > *need) return ParseState::Refused;
  return ReadPayload(static_cast<HandOverKind>(kind), bytes.substr(kHandOverHeadBytes), request) ? ParseState::Done
                                                                                                : ParseState::Refused;
}

bool ParseAnswer(const std::string& bytes, HandOverAnswer* answer) {
  if (bytes.size() != kHandOverAnswerBytes || std::memcmp(bytes.data(), kAnswerMagic, 4) != 0) return false;
  uint32_t status = Get32(bytes, 4);
  // Compared unsigned, so a negative status is refused as well.
  if (status > static_cast<uint32_t>(HandOverStatus::Closing)) return false;
  answer->status = static_cast<HandOverStatus>(status);
  answer->value = static_cast<int64_t>(Get64(bytes, 8));
  return true;
}
