// Fuzz target: arbitrary bytes through every parser of outside data the stream library has: the
// response header block (whole and in two pieces, which must agree), the chunked coding (in one piece
// and in two, which must agree), FTP reply lines and PASV answers, URLs, lengths and proxy addresses.
#include <cstddef>
#include <cstdint>
#include <string>

#include "stream/FtpSession.h"
#include "stream/HttpProtocol.h"
#include "stream/NetUrl.h"

namespace {

std::string Render(NetHeaderList& list) {
  TString<char> text;
  list.Render(&text);
  return std::string(text.Chars(), static_cast<size_t>(text.Length()));
}

void HeaderBlock(const std::string& bytes) {
  NetHeaderList whole, split;
  http::ResponseHeaderParser a, b;
  bool endedWhole = a.Feed(bytes.data(), static_cast<int>(bytes.size()), &whole);
  b.Feed(bytes.data(), static_cast<int>(bytes.size() / 2), &split);
  bool endedSplit = b.Feed(bytes.data(), static_cast<int>(bytes.size()), &split);
  if (endedWhole != endedSplit || a.BlockLength() != b.BlockLength() || a.Status() != b.Status() ||
      Render(whole) != Render(split))
    __builtin_trap();
  if (a.BlockLength() > static_cast<int>(bytes.size())) __builtin_trap();
}

// Decoded data, or "!" when malformed.
std::string Chunks(std::string bytes, size_t cut) {
  http::ChunkedDecoder decoder;
  decoder.Reset();
  std::string out;
  for (size_t at = 0; at < bytes.size() && !decoder.Ended(); at += cut) {
    std::string piece = bytes.substr(at, cut);
    int n = decoder.Decode(&piece[0], static_cast<int>(piece.size()));
    if (n < 0) return "!";
    if (static_cast<size_t>(n) > piece.size()) __builtin_trap();
    out.append(piece, 0, static_cast<size_t>(n));
  }
  return out;
}

void FtpText(const std::string& bytes) {
  for (size_t at = 0; at <= bytes.size();) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    ParseFtpReplyLine(bytes.data() + at, static_cast<int>(end - at));
    at = end + 1;
  }
  uint8_t numbers[6];
  ParsePasvText(bytes.c_str(), numbers);
  TString<char> directory, file;
  SplitFtpPath(bytes.c_str(), &directory, &file);
}

void UrlText(const std::string& bytes) {
  NetUrl url = ParseUrl(bytes.c_str());
  if (url.port != kNoPort && url.port != kBadPort && (url.port < 1 || url.port > 65535)) __builtin_trap();
  IsCleanUrl(bytes.c_str());
  TString<char> plain = UnescapeUrl(bytes.c_str());
  IsCleanCommandText(plain.Chars(), plain.Length());
  WithoutUserInfo(bytes.c_str());
  http::ParseLength(bytes.c_str());
  TString<char> host;
  int32_t port;
  http::ParseProxyAddress(bytes.c_str(), &host, &port);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  HeaderBlock(bytes);
  std::string once = Chunks(bytes, bytes.size() ? bytes.size() : 1);
  if (once != Chunks(bytes, bytes.size() / 3 + 1)) __builtin_trap();
  FtpText(bytes);
  UrlText(bytes);
  return 0;
}
