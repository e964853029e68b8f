#include "audio/sources/mp3/MpegFastPath.h"

#include <cstdlib>

MpegFastPath MpegDefaultFastPath() {
  static const MpegFastPath chosen = [] {
    const char* plain = std::getenv("ZB2_MP3_PLAIN");
    bool off = plain != nullptr && plain[0] != '\0' && !(plain[0] == '0' && plain[1] == '\0');
    return off ? MpegFastPath::Plain : MpegFastPath::Sse;
  }();
  return chosen;
}
