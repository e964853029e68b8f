#include "audio/sources/mp3/XingHeader.h"

#include <cstring>

#include "audio/sources/mp3/MpegFrameHeader.h"

namespace {

uint32_t Be32(const uint8_t* p) { return MpegFrameHeader::WordAt(p); }

bool IsTag(const uint8_t* p) {
  static const char* const kTags[] = {"Xing", "Info", "Lame", "ZbHd"};
  for (const char* tag : kTags)
    if (std::memcmp(p, tag, 4) == 0) return true;
  return false;
}

}  // namespace

bool XingHeader::Parse(const uint8_t* data, size_t size) {
  *this = XingHeader();
  if (data == nullptr || size < kProbeBytes) return false;
  mpeg1 = (data[1] >> 3) & 1;
  bool single = (data[3] >> 6) == 3;
  int rateIndex = (data[2] >> 2) & 3;
  // The tag follows the header word and the side information:
  // 4 + 32, 4 + 17 or 4 + 9 bytes.
  size_t at = mpeg1 ? (single ? 21 : 36) : (single ? 13 : 21);
  if (!IsTag(data + at)) return false;
  at += 4;
  flags = Be32(data + at);
  at += 4;
  // The largest layout (tag, flags, frames, bytes, 100-byte table, scale)
  // ends at 36 + 4 + 4 + 4 + 4 + 100 + 4 = 156 < 512: every read below fits.
  if (flags & 1) {
    frames = Be32(data + at);
    at += 4;
  }
  if (flags & 2) {
    bytes = Be32(data + at);
    at += 4;
  }
  if (flags & 4) at += 100;
  if (flags & 8) vbrScale = static_cast<int32_t>(Be32(data + at));
  // MPEG-2.5 has version bits 00: its rates are those of index 6-8.
  int version = mpeg1 ? 0 : (((data[1] >> 4) & 1) ? 1 : 2);
  sampleRate = MpegSampleRate(version, rateIndex);
  // frame length = 144 * bitrate / rate (72 for MPEG-2/2.5), so the average
  // bitrate = (bytes / frames) * rate / 144.
  // Extreme counts (0xFFFFFFFF bytes in one frame) saturate the rate.
  if (frames != 0 && bytes != 0 && sampleRate != 0) {
    const double rate = double(bytes) / frames * sampleRate / (mpeg1 ? 144 : 72);
    averageBitrate = rate >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(rate);
  }
  found = true;
  return true;
}
