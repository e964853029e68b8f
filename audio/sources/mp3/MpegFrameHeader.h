// MpegFrameHeader: the 32-bit header of an MPEG audio frame (MPEG-1, MPEG-2
// and MPEG-2.5, layers I to III): its check, its fields, the frame length and
// duration, and the search for the next frame start in a byte buffer.
//
// Plain value type and pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

// What the frame decoders answer besides a count of sample values written.
enum MpegFrameAnswer : int {
  // Layer III: the reservoir lacks earlier bytes the frame refers to; no
  // samples (the frame's own data is kept).
  kFrameReservoirShort = 0,
  // No output buffer: the frame was taken (into the reservoir, the
  // histories) without samples.
  kFrameTaken = 1,
  // The header is not usable or the frame breaks a rule (side information, a
  // forbidden allocation or scale factor); nothing written.
  kFrameRejected = -1,
  // Layer III: decoding ran past the bytes delivered (a frame cut off by the
  // end of the stream); the samples are written all the same.
  kFrameCutOff = -2,
};

// MpegFindFrame's answer when no frame start lies in the buffer.
constexpr int64_t kNoFrameFound = -1;

struct MpegFrameHeader {
  int version = -1;         // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5 (bits 19-20 = 11, 10, 00)
  int layer = -1;           // 0 layer I, 1 layer II, 2 layer III (bits 17-18 = 11, 10, 01)
  bool crc = false;         // bit 16 clear: two CRC bytes follow the header
  int bitrateIndex = 0;     // bits 12-15
  int sampleRateIndex = 0;  // bits 10-11
  bool padding = false;     // bit 9
  bool privateBit = false;  // bit 8
  int mode = 0;             // bits 6-7: 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
  int channels = 0;         // 1 for mode 3, else 2
  int modeExtension = 0;    // bits 4-5
  bool copyright = false;   // bit 3
  bool original = false;    // bit 2
  int emphasis = 0;         // bits 0-1; the reserved value 2 leaves the field unchanged

  // Header check: sync, a legal version/layer pair, no free format, no
  // reserved index; with a reference header (non-zero) the word must agree
  // with it in sync, version, layer and sampling-rate index.
  static bool Check(uint32_t word, uint32_t reference = 0);
  // Check(word) and, when it holds, every field into this header.
  bool Parse(uint32_t word);
  static uint32_t WordAt(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
  }

  int SampleRate() const;       // Hz
  int Bitrate() const;          // bits/s
  int SamplesPerFrame() const;  // per channel: 384, 1152, or 576 for layer III of MPEG-2/2.5
  int FrameLength() const;      // bytes, header included
  int SideInfoLength() const;   // layer III: 17/32 (MPEG-1), 9/17 (MPEG-2/2.5); 0 otherwise
  // Frame length minus the header, the CRC and (layer III) the side information.
  int DataLength() const;
  // The smallest frame that holds its header, CRC and side information.
  bool IsUsableLength() const;
  float DurationMs() const;
};

// Bit rates in bits/s by row (MPEG-1 layer I, II, III; MPEG-2/2.5 layer I,
// II and III) and bitrate index; indexes 0 and 15 hold 0.
int MpegBitrate(int version, int layer, int bitrateIndex);
// 44100, 48000, 32000 / 22050, 24000, 16000 / 11025, 12000, 8000.
int MpegSampleRate(int version, int sampleRateIndex);
// Milliseconds per frame, single precision: samples / rate * 1000.
float MpegFrameDurationMs(int version, int layer, int sampleRateIndex);

// Finds the first frame start at or after `from` in data[0, size): a word
// that passes the check against `reference` (0: none), has a usable length,
// and is followed either by a header that agrees with it (or with the
// reference) or by fewer than 4 bytes (the last frame). Answers its offset
// and header, or kNoFrameFound.
int64_t MpegFindFrame(const uint8_t* data, size_t size, size_t from, uint32_t reference, MpegFrameHeader* header);
