#include "audio/sources/mp3/MpegFastPath.h"

#include <string>

#include "platform/Process.h"

MpegFastPath MpegDefaultFastPath() {
  static const MpegFastPath chosen = [] {
    std::string plain;
    bool off = platform::GetEnvironment("ZB2_MP3_PLAIN", &plain) && !plain.empty() && plain != "0";
    return off ? MpegFastPath::Plain : MpegFastPath::Sse;
  }();
  return chosen;
}
