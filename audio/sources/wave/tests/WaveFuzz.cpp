// Fuzz target of the wave header reader and the converter of stored formats:
// the input is a whole wave file. Built into zb2_audio_wave_tests (driven by
// WaveFuzzTests.cpp) and as wave_fuzz, with clang a libFuzzer binary
// (scripts/fuzz.sh wave_fuzz).
#include "audio/sources/wave/tests/WaveFuzz.h"

#include <cstring>
#include <vector>

#include "audio/sources/wave/WaveHeader.h"
#include "testsupport/TestSupport.h"

namespace {

class MemoryIo final : public platform::RiffIo {
 public:
  MemoryIo(const uint8_t* data, size_t size) : m_data(data), m_size(int64_t(size)) {}
  bool Open() override { return true; }
  int64_t Read(int64_t position, void* buffer, int64_t count) override {
    if (position < 0 || position >= m_size || count <= 0) return 0;
    const int64_t n = count < m_size - position ? count : m_size - position;
    std::memcpy(buffer, m_data + position, size_t(n));
    return n;
  }
  int64_t Seek(int64_t position, int64_t offset, platform::RiffOrigin origin) override {
    const int64_t base = origin == platform::RiffOrigin::kStart     ? 0
                         : origin == platform::RiffOrigin::kCurrent ? position
                                                                    : m_size;
    return base + offset < 0 ? -1 : base + offset;
  }
  bool Close() override { return true; }

 private:
  const uint8_t* m_data;
  int64_t m_size;
};

// What the decoder's packets hold at most, and so the size of its converter's
// source buffer.
constexpr uint32_t kPacketBytes = 1024;

}  // namespace

uint32_t WaveFuzzRun(const uint8_t* data, size_t size) {
  uint32_t digest = testsupport::kChecksumStart;
  MemoryIo io(data, size);
  platform::RiffFile riff(&io);
  WaveHeader header;
  if (!riff.Open() || !ReadWaveHeader(riff, &header)) return testsupport::MixChecksum(digest, 0xBAD);
  const platform::WaveFormat& f = header.format;
  for (uint32_t v : {uint32_t(f.formatTag), uint32_t(f.channels), f.samplesPerSec, uint32_t(f.blockAlign),
                     header.dataPosition, header.dataSize})
    digest = testsupport::MixChecksum(digest, v);
  platform::WaveFormat pcm;
  if (!platform::SuggestPcmFormat(f, &pcm)) return digest;
  auto converter = platform::WaveConverter::Open(f, pcm);
  if (!converter) return testsupport::MixChecksum(digest, 0xC0DE);
  // The data chunk as the decoder reads it: source buffers of whole blocks,
  // the end flag on the short last read.
  const uint32_t capacity = converter->SourceSizeFor(kPacketBytes);
  std::vector<uint8_t> out(converter->OutputSizeFor(capacity));
  const size_t end = size_t(header.dataPosition) + header.dataSize;
  for (size_t at = header.dataPosition; at < end;) {
    const uint32_t piece = uint32_t(end - at < capacity ? end - at : capacity);
    uint32_t used = 0, made = 0;
    const uint32_t flags =
        platform::kWaveConvertBlockAlign | (piece < capacity ? uint32_t(platform::kWaveConvertEnd) : 0u);
    converter->Convert(data + at, piece, out.data(), uint32_t(out.size()), flags, &used, &made);
    for (uint32_t i = 0; i + 1 < made; i += 2) digest = testsupport::MixChecksum(digest, out[i] | out[i + 1] << 8);
    if (used == 0) break;
    at += used;
  }
  return digest;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WaveFuzzRun(data, size);
  return 0;
}
