// Fuzz target of the MPEG core: the input is a byte stream. Every frame the
// search finds is decoded by both variants (alternating float and integer
// output), the input is also decoded as one frame as it stands, and its
// start is read as a Xing header. Built into mp3_tests (driven by
// Mp3FuzzTest.cpp) and, with clang, into a libFuzzer binary (Developer notes).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/sources/mp3/MpegDecoder.h"
#include "audio/sources/mp3/MpegFrameHeader.h"
#include "audio/sources/mp3/MpegTiming.h"
#include "audio/sources/mp3/XingHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static float pcm[MpegDecoder::kMaxSamples];
  std::unique_ptr<MpegDecoder> decoders[2] = {std::make_unique<MpegDecoder>(MpegFastPath::Plain),
                                              std::make_unique<MpegDecoder>(MpegFastPath::Sse)};
  for (auto& d : decoders) d->DecodeFrame(data, size, pcm, true);

  size_t at = 0;
  uint32_t reference = 0;
  MpegTiming timing;
  for (int n = 0; n < 4096; ++n) {
    MpegFrameHeader h;
    int64_t found = MpegFindFrame(data, size, at, reference, &h);
    if (found < 0) break;
    const uint8_t* frame = data + found;
    size_t rest = size - static_cast<size_t>(found);
    for (auto& d : decoders) d->DecodeFrame(frame, rest, (n & 1) ? nullptr : pcm, (n & 2) != 0);
    timing.AddFrame(h);
    reference = MpegFrameHeader::WordAt(frame);
    at = static_cast<size_t>(found) + 1;
  }
  uint8_t probe[512] = {};
  if (data != nullptr) std::memcpy(probe, data, size < sizeof(probe) ? size : sizeof(probe));
  XingHeader xing;
  xing.Parse(probe, sizeof(probe));
  timing.TotalTimeMs(xing, static_cast<int64_t>(size), 0);
  timing.SeekToTime(1000.0, xing, static_cast<int64_t>(size));
  return 0;
}
