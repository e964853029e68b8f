// ReadWaveHeader: the part of opening a wave file that reads outside data:
// the first RIFF chunk (whatever its form type), its "fmt " chunk and its
// "data" chunk, and the stored format checked by the converter. The decoder
// module and the fuzz target both run it.
//
// Threading: runs on the caller's thread over the caller's walker.
#pragma once

#include <cstdint>

#include "platform/RiffFile.h"
#include "platform/WaveConverter.h"

// The largest "fmt " body taken: the fixed fields, the extra-size field and
// the most extra bytes that field can count.
constexpr uint32_t kMaxFmtBytes = 18 + 0xFFFF;

struct WaveHeader {
  platform::WaveFormat format;
  uint32_t dataPosition = 0;  // the stream offset of the first data byte
  uint32_t dataSize = 0;
};

// From the walker's current position (the start of the file). False when the
// chunks are missing, corrupt or cut short, the "fmt " body is shorter than 16
// bytes or longer than kMaxFmtBytes, or the format is not one the converter
// knows (zero rates and block alignment included).
bool ReadWaveHeader(platform::RiffFile& riff, WaveHeader* header);
