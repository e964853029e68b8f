// The fuzz target of the ID3 parsers: the input as a version 2 tag (its
// header's length cut to what is there), its last 128 bytes as a version 1
// tag, and its bytes as frame text and genre text. The compression service
// is zlib's own, so compressed frames and CRCs are exercised too.
#include <cstddef>
#include <cstdint>

#include "audio/filters/id3/Id3Tags.h"
#include "testsupport/ZlibCompression.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  testsupport::ZlibCompression zlib;
  Id3TagValues values;
  if (size >= kId3v1Size) {
    const Id3v1Tag tag = ParseId3v1(data + size - kId3v1Size);
    if (tag.valid) StoreId3v1(tag, &values);
  }
  if (size >= kId3v2HeaderSize) Id3v2TagLength(data);
  ParseId3v2(data, size, &zlib, &values);
  ParseId3v2(data, size, nullptr, &values);
  const bool utf16 = size > 0 && (data[0] & 1);
  const WideText text = DecodeFrameText(utf16, data, size, size > 1 ? data[1] % 3 : 0);
  ParseGenreText(text);
  ParseTagNumber(text);
  return 0;
}
