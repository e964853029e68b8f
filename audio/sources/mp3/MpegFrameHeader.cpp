#include "audio/sources/mp3/MpegFrameHeader.h"

namespace {

// kbit/s by row and bitrate index. Rows 0-2: MPEG-1 layers I-III; rows 3-5:
// MPEG-2 and MPEG-2.5 layers I-III (layers II and III share a row there).
const int kBitrateKbps[6][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
};

const int kSampleRates[9] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};

// Version bits 11, 10, 01, 00 -> version index; 01 is reserved.
const int kVersionOfBits[4] = {2, -1, 1, 0};
// Layer bits 11, 10, 01 -> layer index; 00 is reserved.
const int kLayerOfBits[4] = {-1, 2, 1, 0};

}  // namespace

int MpegBitrate(int version, int layer, int bitrateIndex) {
  if (version < 0 || version > 2 || layer < 0 || layer > 2 || bitrateIndex < 0 || bitrateIndex > 15) return 0;
  return kBitrateKbps[(version == 0 ? 0 : 3) + layer][bitrateIndex] * 1000;
}

int MpegSampleRate(int version, int sampleRateIndex) {
  if (version < 0 || version > 2 || sampleRateIndex < 0 || sampleRateIndex > 2) return 0;
  return kSampleRates[version * 3 + sampleRateIndex];
}

static int SamplesPerFrameOf(int version, int layer) {
  if (layer == 0) return 384;
  if (layer == 2 && version != 0) return 576;
  return 1152;
}

float MpegFrameDurationMs(int version, int layer, int sampleRateIndex) {
  int rate = MpegSampleRate(version, sampleRateIndex);
  if (rate == 0 || layer < 0 || layer > 2) return 0.0f;
  return static_cast<float>(SamplesPerFrameOf(version, layer) * 1000.0 / rate);
}

bool MpegFrameHeader::Check(uint32_t word, uint32_t reference) {
  if ((word >> 21) != 0x7FF) return false;  // sync
  int version = kVersionOfBits[(word >> 19) & 3];
  int layer = kLayerOfBits[(word >> 17) & 3];
  if (version < 0 || layer < 0) return false;    // reserved version or layer
  if (version == 2 && layer != 2) return false;  // MPEG-2.5 is layer III only
  int bitrateIndex = (word >> 12) & 15;
  if (bitrateIndex == 0 || bitrateIndex == 15) return false;  // free format or reserved
  if (((word >> 10) & 3) == 3) return false;                  // reserved sampling rate
  if ((word >> 8) == 0xFFFFFF) return false;
  // Sync, version, layer (bits 31-17) and sampling rate (bits 11-10) must
  // stay; protection, bit rate, padding and mode may change.
  const uint32_t kFixed = 0xFFFE0C00u;
  if (reference != 0 && (word & kFixed) != (reference & kFixed)) return false;
  return true;
}

bool MpegFrameHeader::Parse(uint32_t word) {
  if (!Check(word)) return false;
  version = kVersionOfBits[(word >> 19) & 3];
  layer = kLayerOfBits[(word >> 17) & 3];
  crc = ((word >> 16) & 1) == 0;
  bitrateIndex = (word >> 12) & 15;
  sampleRateIndex = (word >> 10) & 3;
  padding = (word >> 9) & 1;
  privateBit = (word >> 8) & 1;
  mode = (word >> 6) & 3;
  channels = mode == 3 ? 1 : 2;
  modeExtension = (word >> 4) & 3;
  copyright = (word >> 3) & 1;
  original = (word >> 2) & 1;
  if ((word & 3) != 2) emphasis = word & 3;
  return true;
}

int MpegFrameHeader::SampleRate() const { return MpegSampleRate(version, sampleRateIndex); }
int MpegFrameHeader::Bitrate() const { return MpegBitrate(version, layer, bitrateIndex); }
int MpegFrameHeader::SamplesPerFrame() const { return SamplesPerFrameOf(version, layer); }

// Bytes per frame: a frame carries samples/8 * bitrate / rate bytes. Layer I
// counts in 4-byte slots of 384 samples: 384/8/4 = 12 slots per bit/s/Hz,
// so (12 * bitrate / rate + padding) * 4. Layer II and MPEG-1 layer III:
// 1152/8 = 144; layer III of MPEG-2/2.5 (576 samples): 72; padding adds one
// byte. Integer division as the encoders use it.
int MpegFrameHeader::FrameLength() const {
  int rate = SampleRate();
  int bitrate = Bitrate();
  if (rate == 0 || bitrate == 0) return 0;
  if (layer == 0) return (12 * bitrate / rate + (padding ? 1 : 0)) * 4;
  int factor = (layer == 2 && version != 0) ? 72 : 144;
  return factor * bitrate / rate + (padding ? 1 : 0);
}

int MpegFrameHeader::SideInfoLength() const {
  if (layer != 2) return 0;
  if (version == 0) return channels == 1 ? 17 : 32;
  return channels == 1 ? 9 : 17;
}

int MpegFrameHeader::DataLength() const { return FrameLength() - 4 - (crc ? 2 : 0) - SideInfoLength(); }

bool MpegFrameHeader::IsUsableLength() const { return FrameLength() > 0 && DataLength() >= 0; }

float MpegFrameHeader::DurationMs() const { return MpegFrameDurationMs(version, layer, sampleRateIndex); }

int64_t MpegFindFrame(const uint8_t* data, size_t size, size_t from, uint32_t reference, MpegFrameHeader* header) {
  if (data == nullptr) return kNoFrameFound;
  for (size_t i = from; i + 4 <= size; ++i) {
    if (data[i] != 0xFF) continue;
    uint32_t word = MpegFrameHeader::WordAt(data + i);
    MpegFrameHeader h;
    if (!MpegFrameHeader::Check(word, reference) || !h.Parse(word) || !h.IsUsableLength()) continue;
    size_t next = i + static_cast<size_t>(h.FrameLength());
    if (next + 4 <= size &&
        !MpegFrameHeader::Check(MpegFrameHeader::WordAt(data + next), reference != 0 ? reference : word))
      continue;
    if (header != nullptr) *header = h;
    return static_cast<int64_t>(i);
  }
  return kNoFrameFound;
}
