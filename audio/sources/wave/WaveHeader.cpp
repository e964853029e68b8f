#include "audio/sources/wave/WaveHeader.h"

#include <vector>

using platform::RiffChunk;
using platform::RiffFind;
using platform::RiffResult;

namespace {

constexpr uint32_t kFmtId = platform::FourCc('f', 'm', 't', ' ');
constexpr uint32_t kDataId = platform::FourCc('d', 'a', 't', 'a');

// The "fmt " body, zero-padded to the 18 bytes of the extended fields so a
// 16-byte body reads with an extra size of 0.
bool ReadFormat(platform::RiffFile& riff, const RiffChunk& form, platform::WaveFormat* format) {
  RiffChunk fmt;
  if (riff.Descend(&fmt, &form, RiffFind::kChunk, kFmtId) != RiffResult::kOk) return false;
  if (fmt.size < platform::kWaveFormatBaseBytes || fmt.size > kMaxFmtBytes) return false;
  std::vector<uint8_t> body(fmt.size < platform::kWaveFormatExBytes ? platform::kWaveFormatExBytes : fmt.size, 0);
  if (riff.Read(body.data(), fmt.size) != int64_t(fmt.size)) return false;
  if (!platform::ReadWaveFormat(body.data(), body.size(), format)) return false;
  return riff.Ascend(fmt) == RiffResult::kOk;
}

}  // namespace

bool ReadWaveHeader(platform::RiffFile& riff, WaveHeader* header) {
  RiffChunk form, data;
  if (riff.Descend(&form, nullptr, RiffFind::kRiff) != RiffResult::kOk) return false;
  if (!ReadFormat(riff, form, &header->format)) return false;
  if (riff.Descend(&data, &form, RiffFind::kChunk, kDataId) != RiffResult::kOk) return false;
  if (data.dataOffset > int64_t(UINT32_MAX)) return false;
  header->dataPosition = uint32_t(data.dataOffset);
  header->dataSize = data.size;
  // The data chunk is the last one read: past it there is nothing the open
  // needs, so a missing pad byte at the end of the file does not matter.
  riff.Ascend(data);
  return platform::WaveFormatIsKnown(header->format) && platform::WaveFormatTagIsKnown(header->format.formatTag);
}
