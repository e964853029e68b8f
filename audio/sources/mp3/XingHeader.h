// XingHeader: the VBR header some encoders put into the first frame of a
// stream (tag "Xing"; "Info" for constant bit rate): frame and byte counts,
// from which the total time and the average bit rate follow.
// Plain value type; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

struct XingHeader {
  // The bytes Parse reads: the stream's first ones.
  static constexpr size_t kProbeBytes = 512;

  bool found = false;
  bool mpeg1 = false;
  int sampleRate = 0;
  uint32_t flags = 0;
  uint32_t frames = 0;          // flag bit 0
  uint32_t bytes = 0;           // flag bit 1
  int32_t vbrScale = -1;        // flag bit 3, else -1
  uint32_t averageBitrate = 0;  // bits/s; 0 when frames or bytes are missing

  // Reads the header from the first bytes of a stream (its first frame,
  // header word first). At least kProbeBytes must be given; every field read
  // lies inside them. Answers `found`.
  bool Parse(const uint8_t* data, size_t size);
};
