// What the tests' visual plug-ins record of the calls they get, read by the tests through the
// export "ZvpTestCallLog" of the loaded library (the same load the handler made).
#pragma once

#include <atomic>
#include <cstdint>

#include "visual/ZvpPlugin.h"

struct ZvpTestLog {
  // The first-version record's calls.
  std::atomic<int32_t> initialize{0};
  std::atomic<int32_t> openSettings{0};
  std::atomic<int32_t> saveSettings{0};
  std::atomic<int32_t> deinitialize{0};
  std::atomic<int32_t> setHostQuery{0};
  std::atomic<int32_t> render{0};
  int32_t lastWidth = 0, lastHeight = 0, lastPitch = 0;
  uint32_t lastTime = 0;
  int8_t lastFirstSample = 0;
  uint8_t lastSpectrumPeakBin = 0;
  IVisHostQuery* query = nullptr;
  // What OpenSettings read: the number of saves the settings file held (-1: none).
  int32_t savesRead = -1;
  // The component visual's calls.
  std::atomic<int32_t> pluginsMade{0};
  std::atomic<int32_t> pluginsReleased{0};
  std::atomic<int32_t> starts{0};
  std::atomic<int32_t> stops{0};
  std::atomic<int32_t> draws{0};
  VisualHost* host = nullptr;
};

typedef ZvpTestLog* (*ZvpTestCallLogProc)();

// The pattern's first-version picture: red the column, green the row, blue the audio block's
// sample of channel 1 at the column (modulo 512) as an unsigned byte.
inline uint32_t PatternPixel(int32_t x, int32_t y, const VisData* data) {
  const uint8_t sample = uint8_t(int32_t(data->waveform[0][x % VIS_BLOCK_FRAMES]) + 128);
  return 0xFF000000u | (uint32_t(x & 0xFF) << 16) | (uint32_t(y & 0xFF) << 8) | sample;
}
// The pattern's component visual fills its surface with this colour.
constexpr uint32_t kPatternComponentColour = 0xFF336699u;
