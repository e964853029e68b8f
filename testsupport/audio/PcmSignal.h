// The test signal of the playback tests: 44.1 kHz 16-bit stereo whose every
// byte is a function of its offset, so a byte-exact comparison of what a sink
// received finds any lost, doubled or moved byte. The test library
// genericout_testsource.so plays it as the reader "pcmsource://<seconds>"
// (a PcmSource, PcmSource.h).
#pragma once

#include <cstdint>

#include "framework/foundation/Guid.h"

namespace pcmsignal {

constexpr int32_t kRate = 44100;
constexpr int32_t kChannels = 2;
constexpr int32_t kBits = 16;
constexpr uint32_t kBytesPerSecond = kRate * kChannels * kBits / 8;  // 176400
constexpr uint32_t kPacketFrames = 4410;                             // 0.1 s
constexpr uint32_t kPacketBytes = kPacketFrames * kChannels * kBits / 8;

// {7E3A0003-5B1C-4F00-9A10-000000000001}: the reader "pcmsource://<seconds>",
// in packets of 0.1 s, stream id 1, instance id 1
inline constexpr Guid CLSID_PcmSource = {0x7E3A0003, 0x5B1C, 0x4F00, {0x9A, 0x10, 0, 0, 0, 0, 0, 0x01}};

// The byte at an offset of the stream: a sample pattern that never repeats
// within a 16-bit period boundary of the stream length used.
inline uint8_t ByteAt(uint64_t offset) {
  const uint64_t sample = offset / 2;
  const uint16_t value = uint16_t((sample * 2654435761u) >> 7);
  return (offset & 1) ? uint8_t(value >> 8) : uint8_t(value);
}

}  // namespace pcmsignal
