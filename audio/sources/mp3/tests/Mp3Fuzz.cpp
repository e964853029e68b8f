// Fuzz target of the MPEG core: the input is a byte stream. Every frame the
// search finds is decoded at every level of the fast-path chain (alternating
// float and integer output), the input is also decoded as one frame as it
// stands, and its start is read as a Xing header. Built into mp3_tests (driven by
// Mp3FuzzTest.cpp, which pins a digest of seeded runs) and as mp3_fuzz, with
// clang a libFuzzer binary (scripts/fuzz-mp3.sh).
#include "audio/sources/mp3/tests/Mp3Fuzz.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/sources/mp3/MpegDecoder.h"
#include "audio/sources/mp3/MpegFrameHeader.h"
#include "audio/sources/mp3/MpegTiming.h"
#include "audio/sources/mp3/XingHeader.h"
#include "testsupport/TestSupport.h"

namespace {

// The plain decoder's answer and the samples it wrote, into the digest.
uint32_t Digest(uint32_t digest, int answer, const void* out, bool isFloat) {
  digest = testsupport::MixChecksum(digest, uint32_t(answer));
  if (!out || answer <= 0) return digest;
  for (int i = 0; i < answer; ++i) {
    int32_t v = isFloat ? int32_t(std::lrint(static_cast<const float*>(out)[i] * 32768.0f))
                        : static_cast<const int16_t*>(out)[i];
    digest = testsupport::MixChecksum(digest, uint32_t(v));
  }
  return digest;
}

}  // namespace

uint32_t Mp3FuzzRun(const uint8_t* data, size_t size) {
  static float pcm[MpegDecoder::kMaxSamples];
  std::vector<std::unique_ptr<MpegDecoder>> decoders;
  for (MpegFastPath level : {MpegFastPath::Plain, MpegFastPath::Sse, MpegFastPath::Avx2})
    if (MpegFastPathRuns(level)) decoders.push_back(std::make_unique<MpegDecoder>(level));
  uint32_t digest = testsupport::kChecksumStart;
  // Every level decodes each frame; the digest takes the plain one's output
  // before the fast ones write over it.
  auto decode = [&](const uint8_t* frame, size_t length, void* out, bool isFloat) {
    digest = Digest(digest, decoders[0]->DecodeFrame(frame, length, out, isFloat), out, isFloat);
    for (size_t i = 1; i < decoders.size(); ++i) decoders[i]->DecodeFrame(frame, length, out, isFloat);
  };
  decode(data, size, pcm, true);

  size_t at = 0;
  uint32_t reference = 0;
  MpegTiming timing;
  for (int n = 0; n < 4096; ++n) {
    MpegFrameHeader h;
    int64_t found = MpegFindFrame(data, size, at, reference, &h);
    if (found == kNoFrameFound) break;
    const uint8_t* frame = data + found;
    size_t rest = size - static_cast<size_t>(found);
    decode(frame, rest, (n & 1) ? nullptr : pcm, (n & 2) != 0);
    timing.AddFrame(h);
    reference = MpegFrameHeader::WordAt(frame);
    at = static_cast<size_t>(found) + 1;
  }
  uint8_t probe[512] = {};
  if (data != nullptr) std::memcpy(probe, data, size < sizeof(probe) ? size : sizeof(probe));
  XingHeader xing;
  xing.Parse(probe, sizeof(probe));
  digest = testsupport::MixChecksum(digest, timing.TotalTimeMs(xing, static_cast<int64_t>(size), 0));
  digest = testsupport::MixChecksum(digest, uint32_t(timing.SeekToTime(1000.0, xing, static_cast<int64_t>(size))));
  return digest;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Mp3FuzzRun(data, size);
  return 0;
}
