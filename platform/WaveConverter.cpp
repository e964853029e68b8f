#include "platform/WaveConverter.h"

#include <cmath>
#include <cstring>

namespace platform {

namespace {

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
int16_t LeS16(const uint8_t* p) { return int16_t(Le16(p)); }
uint32_t Le32(const uint8_t* p) { return uint32_t(Le16(p)) | uint32_t(Le16(p + 2)) << 16; }

void PutS16(uint8_t* p, int32_t v) {
  p[0] = uint8_t(v & 0xFF);
  p[1] = uint8_t((v >> 8) & 0xFF);
}

int32_t Clamp16(int32_t v) { return v > 32767 ? 32767 : v < -32768 ? -32768 : v; }

// The upper bound of channels a stored format may declare: more than any speaker layout has.
constexpr uint16_t kMaxChannels = 32;

// The sub-formats of the extensible form: {0000000x-0000-0010-8000-00AA00389B71}, x the plain tag.
constexpr uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// The extensible fields after the extra size: valid bits (2), channel mask (4), sub-format (16).
constexpr uint16_t kExtensibleExtraBytes = 22;

// The plain tag an extensible format stands for (PCM or float), else 0.
uint16_t ExtensibleSubFormat(const WaveFormat& f) {
  if (f.extraSize < kExtensibleExtraBytes || f.extra.size() < kExtensibleExtraBytes) return 0;
  const uint8_t* guid = f.extra.data() + 6;
  if (std::memcmp(guid + 2, kSubFormatTail, sizeof kSubFormatTail) != 0) return 0;
  uint16_t tag = Le16(guid);
  return tag == kWaveFormatPcm || tag == kWaveFormatIeeeFloat ? tag : 0;
}

// The tag whose rules apply: an extensible format's sub-format, else its own.
uint16_t EffectiveTag(const WaveFormat& f) {
  return f.formatTag == kWaveFormatExtensible ? ExtensibleSubFormat(f) : f.formatTag;
}

// ADPCM block layouts, derived from the block alignment:
//   IMA: per channel a 4-byte header (its first sample, step index, a reserved byte), then groups of
//        4 bytes per channel, each 8 samples: samples = 1 + (blockAlign - 4c) / 4c × 8.
//   MS:  per channel 7 header bytes (predictor, delta, two samples), then one nibble per sample:
//        samples = 2 + (blockAlign - 7c) × 2 / c.
constexpr uint32_t kImaHeaderBytes = 4;
constexpr uint32_t kMsHeaderBytes = 7;

uint32_t ImaSamplesIn(uint32_t bytes, uint32_t channels) {
  if (bytes < kImaHeaderBytes * channels) return 0;
  return 1 + (bytes - kImaHeaderBytes * channels) / (4 * channels) * 8;
}

uint32_t MsSamplesIn(uint32_t bytes, uint32_t channels) {
  if (bytes < kMsHeaderBytes * channels) return 0;
  return 2 + (bytes - kMsHeaderBytes * channels) * 2 / channels;
}

bool ImaIsValid(const WaveFormat& f) {
  if (f.bitsPerSample != 4 || f.extraSize < 2 || f.extra.size() < 2) return false;
  const uint32_t c = f.channels;
  if (f.blockAlign <= kImaHeaderBytes * c || (f.blockAlign - kImaHeaderBytes * c) % (4 * c) != 0) return false;
  uint32_t declared = Le16(f.extra.data());
  return declared >= 1 && declared <= ImaSamplesIn(f.blockAlign, c);
}

bool MsIsValid(const WaveFormat& f) {
  if (f.bitsPerSample != 4 || f.extraSize < 4 || f.extra.size() < 4) return false;
  const uint32_t c = f.channels;
  if (c > 2 || f.blockAlign < kMsHeaderBytes * c) return false;
  uint32_t declared = Le16(f.extra.data());
  uint32_t coefficients = Le16(f.extra.data() + 2);
  if (coefficients < 1 || f.extra.size() < 4 + 4 * size_t(coefficients) || f.extraSize < 4 + 4 * coefficients)
    return false;
  return declared >= 2 && declared <= MsSamplesIn(f.blockAlign, c);
}

// Plain PCM (and its extensible form): integer samples that fill their containers' bytes.
bool PcmIsValid(const WaveFormat& f) {
  const uint16_t bits = f.bitsPerSample;
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  if (f.formatTag == kWaveFormatExtensible && Le16(f.extra.data()) > bits) return false;
  return f.blockAlign == uint32_t(f.channels) * bits / 8;
}

bool FloatIsValid(const WaveFormat& f) { return f.bitsPerSample == 32 && f.blockAlign == uint32_t(f.channels) * 4; }

bool CompandedIsValid(const WaveFormat& f) { return f.bitsPerSample == 8 && f.blockAlign == f.channels; }

// Copies whole frames (PCM to the same PCM).
class CopyConverter final : public WaveConverter {
 public:
  explicit CopyConverter(uint32_t frame) : WaveConverter(frame, frame) {}
  void ConvertBlocks(const uint8_t* blocks, uint32_t count, uint8_t* output) override {
    std::memcpy(output, blocks, size_t(count) * m_sourceBlock);
  }
  uint32_t PartialOutput(uint32_t) const override { return 0; }
  void ConvertPartial(const uint8_t*, uint32_t, uint8_t*) override {}
};

// 32-bit float to 16-bit: round(x × 32768), limited to the 16-bit range.
class FloatConverter final : public WaveConverter {
 public:
  explicit FloatConverter(uint32_t channels) : WaveConverter(4 * channels, 2 * channels) {}
  void ConvertBlocks(const uint8_t* blocks, uint32_t count, uint8_t* output) override {
    const size_t samples = size_t(count) * m_sourceBlock / 4;
    for (size_t i = 0; i < samples; ++i) {
      uint32_t word = Le32(blocks + 4 * i);
      float x;
      std::memcpy(&x, &word, sizeof x);
      double scaled = std::floor(double(x) * 32768.0 + 0.5);
      int32_t v = !(scaled == scaled) ? 0 : scaled > 32767.0 ? 32767 : scaled < -32768.0 ? -32768 : int32_t(scaled);
      PutS16(output + 2 * i, v);
    }
  }
  uint32_t PartialOutput(uint32_t) const override { return 0; }
  void ConvertPartial(const uint8_t*, uint32_t, uint8_t*) override {}
};

// G.711: each byte expands to a 16-bit sample through a table made once.
class CompandedConverter final : public WaveConverter {
 public:
  CompandedConverter(uint32_t channels, bool aLaw) : WaveConverter(channels, 2 * channels) {
    for (int i = 0; i < 256; ++i) m_table[i] = int16_t(aLaw ? ALaw(uint8_t(i)) : MuLaw(uint8_t(i)));
  }
  void ConvertBlocks(const uint8_t* blocks, uint32_t count, uint8_t* output) override {
    const size_t samples = size_t(count) * m_sourceBlock;
    for (size_t i = 0; i < samples; ++i) PutS16(output + 2 * i, m_table[blocks[i]]);
  }
  uint32_t PartialOutput(uint32_t) const override { return 0; }
  void ConvertPartial(const uint8_t*, uint32_t, uint8_t*) override {}

 private:
  // A-law: the even bits inverted; 3 bits of segment, 4 of mantissa, then the magnitude is
  // (mantissa << 4) + 8 in segment 0, (mantissa << 4) + 0x108 in segment 1, and that doubled per
  // further segment; the top bit set means positive.
  static int32_t ALaw(uint8_t code) {
    int32_t a = code ^ 0x55;
    int32_t t = (a & 0x0F) << 4;
    int32_t segment = (a & 0x70) >> 4;
    if (segment == 0)
      t += 8;
    else
      t = (t + 0x108) << (segment - 1);
    return (a & 0x80) ? t : -t;
  }
  // mu-law: all bits inverted; the magnitude is ((mantissa << 3) + 0x84) << segment, less the bias
  // 0x84; the top bit set means negative.
  static int32_t MuLaw(uint8_t code) {
    int32_t u = ~code & 0xFF;
    int32_t t = (((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
    return (u & 0x80) ? 0x84 - t : t - 0x84;
  }
  int16_t m_table[256];
};

// IMA ADPCM. Each nibble adds to the channel's running sample a fraction of the step size:
//   diff = step/8 + (bit 2: step) + (bit 1: step/2) + (bit 0: step/4), each halving truncated, bit 3
// the sign; the step index moves by the nibble's entry of kIndexAdjust within 0..88.
class ImaConverter final : public WaveConverter {
 public:
  ImaConverter(uint32_t channels, uint32_t blockAlign, uint32_t samplesPerBlock)
      : WaveConverter(blockAlign, 2 * channels * samplesPerBlock), m_channels(channels), m_samples(samplesPerBlock) {}
  void ConvertBlocks(const uint8_t* blocks, uint32_t count, uint8_t* output) override {
    for (uint32_t b = 0; b < count; ++b)
      Decode(blocks + size_t(b) * m_sourceBlock, m_samples, output + size_t(b) * m_outputBlock);
  }
  uint32_t PartialOutput(uint32_t bytes) const override { return 2 * m_channels * Partial(bytes); }
  void ConvertPartial(const uint8_t* block, uint32_t bytes, uint8_t* output) override {
    Decode(block, Partial(bytes), output);
  }

 private:
  static constexpr int kMaxIndex = 88;
  static const int16_t kSteps[kMaxIndex + 1];
  static const int8_t kIndexAdjust[8];

  uint32_t Partial(uint32_t bytes) const {
    uint32_t n = ImaSamplesIn(bytes, m_channels);
    return n < m_samples ? n : m_samples;
  }
  // samples per channel from one block, interleaved into output. After the
  // header's sample, each channel's samples come 8 to a group of 4 bytes,
  // the groups of the channels taking turns; low nibble first.
  void Decode(const uint8_t* block, uint32_t samples, uint8_t* output) const {
    const uint32_t c = m_channels;
    const size_t stride = 2 * size_t(c);
    for (uint32_t ch = 0; ch < c; ++ch) {
      const uint8_t* header = block + kImaHeaderBytes * ch;
      int32_t value = LeS16(header);
      int index = header[2] > kMaxIndex ? 0 : header[2];
      uint8_t* out = output + 2 * ch;
      if (samples == 0) continue;
      PutS16(out, value);
      out += stride;
      const uint8_t* group = block + kImaHeaderBytes * c + 4 * ch;
      for (uint32_t n = 1; n < samples; group += 4 * c) {
        for (int b = 0; b < 4 && n < samples; ++b) {
          for (int half = 0; half < 2 && n < samples; ++half, ++n) {
            const int nibble = half ? group[b] >> 4 : group[b] & 0x0F;
            const int32_t step = kSteps[index];
            int32_t diff = step >> 3;
            if (nibble & 4) diff += step;
            if (nibble & 2) diff += step >> 1;
            if (nibble & 1) diff += step >> 2;
            value = Clamp16((nibble & 8) ? value - diff : value + diff);
            index += kIndexAdjust[nibble & 7];
            index = index < 0 ? 0 : index > kMaxIndex ? kMaxIndex : index;
            PutS16(out, value);
            out += stride;
          }
        }
      }
    }
  }

  const uint32_t m_channels;
  const uint32_t m_samples;
};

const int16_t ImaConverter::kSteps[kMaxIndex + 1] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
const int8_t ImaConverter::kIndexAdjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// Microsoft ADPCM. Each channel predicts from its last two samples with the block's coefficient pair:
//   predicted = (s1 × c1 + s2 × c2) >> 8,  sample = predicted + signed nibble × delta,
// limited to 16 bits; then delta = delta × kAdapt[nibble] >> 8, at least 16 and at most kMaxDelta. A
// block starts with both samples given, the older one first in the output.
//
// The ranges, from the block's own values: s1, s2, c1 and c2 are 16-bit, so each product is at most
// 2^30 in size and their sum needs 33 bits (both -32768 × -32768 make 2^31): it is taken in 64 bits,
// and predicted is then within ±2^23. delta grows by up to 768/256 = 3 a nibble from the header's
// 16-bit value; bounded by kMaxDelta = 2^23 - 1, the product delta × 768 stays below 2^33 (taken in
// 64 bits) and predicted + 8 × delta within ±2^27, inside 32 bits. The bound changes nothing that
// was in range before: a delta computed in 32 bits without overflow is at most (2^31 - 1) >> 8,
// which is kMaxDelta itself.
class MsAdpcmConverter final : public WaveConverter {
 public:
  MsAdpcmConverter(uint32_t channels, uint32_t blockAlign, uint32_t samplesPerBlock, std::vector<int16_t> coefficients)
      : WaveConverter(blockAlign, 2 * channels * samplesPerBlock),
        m_channels(channels),
        m_samples(samplesPerBlock),
        m_coefficients(std::move(coefficients)) {}
  void ConvertBlocks(const uint8_t* blocks, uint32_t count, uint8_t* output) override {
    for (uint32_t b = 0; b < count; ++b)
      Decode(blocks + size_t(b) * m_sourceBlock, m_samples, output + size_t(b) * m_outputBlock);
  }
  uint32_t PartialOutput(uint32_t bytes) const override { return 2 * m_channels * Partial(bytes); }
  void ConvertPartial(const uint8_t* block, uint32_t bytes, uint8_t* output) override {
    Decode(block, Partial(bytes), output);
  }

 private:
  static const int32_t kAdapt[16];
  static constexpr int64_t kMinDelta = 16;
  static constexpr int64_t kMaxDelta = (int64_t{1} << 23) - 1;

  uint32_t Partial(uint32_t bytes) const {
    uint32_t n = MsSamplesIn(bytes, m_channels);
    return n < m_samples ? n : m_samples;
  }
  void Decode(const uint8_t* block, uint32_t samples, uint8_t* output) const {
    if (samples < 2) return;
    const uint32_t c = m_channels;
    const int pairs = int(m_coefficients.size() / 2);
    int32_t coef1[2], coef2[2], delta[2];
    for (uint32_t ch = 0; ch < c; ++ch) {
      // A predictor beyond the table takes the first pair.
      int predictor = block[ch] < pairs ? block[ch] : 0;
      coef1[ch] = m_coefficients[2 * predictor];
      coef2[ch] = m_coefficients[2 * predictor + 1];
      delta[ch] = LeS16(block + c + 2 * ch);
      PutS16(output + 2 * (c + ch), LeS16(block + 3 * c + 2 * ch));  // the newer sample, second
      PutS16(output + 2 * ch, LeS16(block + 5 * c + 2 * ch));        // the older one, first
    }
    // The last two samples of each channel, newest first.
    int32_t s1[2], s2[2];
    for (uint32_t ch = 0; ch < c; ++ch) {
      s1[ch] = LeS16(block + 3 * c + 2 * ch);
      s2[ch] = LeS16(block + 5 * c + 2 * ch);
    }
    const uint8_t* nibbles = block + kMsHeaderBytes * c;
    const size_t total = size_t(samples) * c;
    uint32_t ch = 0;
    for (size_t i = 2 * c, k = 0; i < total; ++i, ++k) {
      const int nibble = (k % 2) ? nibbles[k / 2] & 0x0F : nibbles[k / 2] >> 4;
      const int32_t predicted = int32_t((int64_t{s1[ch]} * coef1[ch] + int64_t{s2[ch]} * coef2[ch]) >> 8);
      const int32_t signedNibble = nibble >= 8 ? nibble - 16 : nibble;
      const int32_t sample = Clamp16(predicted + signedNibble * delta[ch]);
      const int64_t adapted = (kAdapt[nibble] * int64_t{delta[ch]}) >> 8;
      delta[ch] = int32_t(adapted < kMinDelta ? kMinDelta : adapted > kMaxDelta ? kMaxDelta : adapted);
      s2[ch] = s1[ch];
      s1[ch] = sample;
      PutS16(output + 2 * i, sample);
      if (++ch == c) ch = 0;
    }
  }

  const uint32_t m_channels;
  const uint32_t m_samples;
  const std::vector<int16_t> m_coefficients;  // pairs
};

const int32_t MsAdpcmConverter::kAdapt[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                              768, 614, 512, 409, 307, 230, 230, 230};

}  // namespace

bool ReadWaveFormat(const uint8_t* body, size_t size, WaveFormat* out) {
  if (!body || !out || size < kWaveFormatBaseBytes) return false;
  WaveFormat f;
  f.formatTag = Le16(body);
  f.channels = Le16(body + 2);
  f.samplesPerSec = Le32(body + 4);
  f.avgBytesPerSec = Le32(body + 8);
  f.blockAlign = Le16(body + 12);
  f.bitsPerSample = Le16(body + 14);
  if (size >= kWaveFormatExBytes) {
    f.extraSize = Le16(body + 16);
    // Plain PCM has no extra fields, whatever the field says.
    if (f.formatTag == kWaveFormatPcm) f.extraSize = 0;
    if (size - kWaveFormatExBytes < f.extraSize) return false;
    f.extra.assign(body + kWaveFormatExBytes, body + kWaveFormatExBytes + f.extraSize);
  }
  *out = std::move(f);
  return true;
}

bool WaveFormatTagIsKnown(uint16_t tag) {
  switch (tag) {
    case kWaveFormatPcm:
    case kWaveFormatMsAdpcm:
    case kWaveFormatIeeeFloat:
    case kWaveFormatALaw:
    case kWaveFormatMuLaw:
    case kWaveFormatImaAdpcm:
    case kWaveFormatExtensible:
      return true;
    default:
      return false;
  }
}

bool WaveFormatIsKnown(const WaveFormat& f) {
  if (f.channels == 0 || f.channels > kMaxChannels || f.samplesPerSec == 0 || f.avgBytesPerSec == 0 ||
      f.blockAlign == 0)
    return false;
  switch (f.formatTag) {
    case kWaveFormatPcm:
      return PcmIsValid(f);
    case kWaveFormatIeeeFloat:
      return FloatIsValid(f);
    case kWaveFormatALaw:
    case kWaveFormatMuLaw:
      return CompandedIsValid(f);
    case kWaveFormatImaAdpcm:
      return ImaIsValid(f);
    case kWaveFormatMsAdpcm:
      return MsIsValid(f);
    case kWaveFormatExtensible:
      switch (ExtensibleSubFormat(f)) {
        case kWaveFormatPcm:
          return PcmIsValid(f);
        case kWaveFormatIeeeFloat:
          return FloatIsValid(f);
        default:
          return false;
      }
    default:
      return false;
  }
}

bool SuggestPcmFormat(const WaveFormat& stored, WaveFormat* pcm) {
  if (!pcm || !WaveFormatIsKnown(stored)) return false;
  WaveFormat out;
  out.formatTag = kWaveFormatPcm;
  out.channels = stored.channels;
  out.samplesPerSec = stored.samplesPerSec;
  out.bitsPerSample = EffectiveTag(stored) == kWaveFormatPcm ? stored.bitsPerSample : 16;
  out.blockAlign = uint16_t(uint32_t(out.channels) * out.bitsPerSample / 8);
  out.avgBytesPerSec = out.samplesPerSec * out.blockAlign;
  *pcm = std::move(out);
  return true;
}

std::unique_ptr<WaveConverter> WaveConverter::Open(const WaveFormat& from, const WaveFormat& to) {
  WaveFormat expected;
  if (!SuggestPcmFormat(from, &expected) || to.formatTag != kWaveFormatPcm || to.channels != expected.channels ||
      to.samplesPerSec != expected.samplesPerSec || to.bitsPerSample != expected.bitsPerSample ||
      to.blockAlign != expected.blockAlign)
    return nullptr;
  const uint32_t c = from.channels;
  switch (EffectiveTag(from)) {
    case kWaveFormatPcm:
      return std::unique_ptr<WaveConverter>(new CopyConverter(from.blockAlign));
    case kWaveFormatIeeeFloat:
      return std::unique_ptr<WaveConverter>(new FloatConverter(c));
    case kWaveFormatALaw:
    case kWaveFormatMuLaw:
      return std::unique_ptr<WaveConverter>(new CompandedConverter(c, from.formatTag == kWaveFormatALaw));
    case kWaveFormatImaAdpcm:
      return std::unique_ptr<WaveConverter>(new ImaConverter(c, from.blockAlign, Le16(from.extra.data())));
    case kWaveFormatMsAdpcm: {
      const uint32_t pairs = Le16(from.extra.data() + 2);
      std::vector<int16_t> coefficients(2 * size_t(pairs));
      for (size_t i = 0; i < coefficients.size(); ++i) coefficients[i] = LeS16(from.extra.data() + 4 + 2 * i);
      return std::unique_ptr<WaveConverter>(
          new MsAdpcmConverter(c, from.blockAlign, Le16(from.extra.data()), std::move(coefficients)));
    }
    default:
      return nullptr;
  }
}

uint32_t WaveConverter::SourceSizeFor(uint32_t outputBytes) const {
  uint32_t blocks = outputBytes / m_outputBlock;
  return (blocks ? blocks : 1) * m_sourceBlock;
}

uint32_t WaveConverter::OutputSizeFor(uint32_t sourceBytes) const {
  return sourceBytes / m_sourceBlock * m_outputBlock + PartialOutput(sourceBytes % m_sourceBlock);
}

bool WaveConverter::Convert(const uint8_t* source, uint32_t sourceBytes, uint8_t* output, uint32_t outputBytes,
                            uint32_t flags, uint32_t* used, uint32_t* made) {
  *used = *made = 0;
  if ((!source && sourceBytes) || (!output && outputBytes)) return false;
  uint32_t blocks = sourceBytes / m_sourceBlock;
  const uint32_t room = outputBytes / m_outputBlock;
  if (blocks > room) blocks = room;
  if (blocks) ConvertBlocks(source, blocks, output);
  *used = blocks * m_sourceBlock;
  *made = blocks * m_outputBlock;
  // The incomplete block at the end of the stream, once the whole blocks before it are done.
  const uint32_t rest = sourceBytes - *used;
  if ((flags & kWaveConvertEnd) && rest > 0 && rest < m_sourceBlock) {
    const uint32_t partial = PartialOutput(rest);
    if (partial > outputBytes - *made) return true;
    if (partial) ConvertPartial(source + *used, rest, output + *made);
    *used += rest;
    *made += partial;
  }
  return true;
}

}  // namespace platform
