#include "audio/sources/mp3/Layer12Decoder.h"

#include <cstring>

#include "audio/sources/mp3/BitReader.h"
#include "audio/sources/mp3/Layer12Tables.h"

int Layer12Bound(const MpegFrameHeader& header, int limit) {
  if (header.mode != 1) return limit;
  int bound = (header.modeExtension + 1) * 4;
  return bound < limit ? bound : limit;
}

namespace {

// The frame's bits after the header and its CRC, bounded by the bytes given
// and by the frame's length.
BitReader FrameReader(const MpegFrameHeader& header, const uint8_t* frame, size_t size) {
  size_t start = 4 + (header.crc ? 2 : 0);
  size_t length = static_cast<size_t>(header.FrameLength());
  size_t given = size < length ? size : length;
  return BitReader(frame + start, given > start ? given - start : 0);
}

}  // namespace

// Layer I: 32 subbands of 12 samples each.
//   allocation: 4 bits per subband and channel (one shared field from the
//     bound on); value a gives nb = a + 1 bits per sample, a = 15 is forbidden.
//   scale factors: 6 bits per channel and allocated subband.
//   samples: 12 blocks, in each per subband and channel a code s of nb bits
//     (one shared code from the bound on, scaled by each channel's factor).
// Requantisation, M = 2^nb - 1: invert the top bit of s and read it as a
// fraction f = (s - 2^(nb-1)) / 2^(nb-1); then
//   value = 2^nb / M * (f + 2^(1-nb)) = (2s - 2^nb + 2) / M = 2s/M - 1 + 1/M,
// times the scale factor (s = 2^(nb-1) gives the smallest step, 2/M).
int LayerIDecoder::Decode(const MpegFrameHeader& header, const uint8_t* frame, size_t size,
                          SynthesisFilterbank& synthesis, void* out, bool floatOutput) {
  if (frame == nullptr || header.layer != 0) return kFrameRejected;
  const int channels = header.channels;
  const int bound = Layer12Bound(header, 32);
  const BitReader reader = FrameReader(header, frame, size);
  BitWindow bits(reader);

  int alloc[2][32];
  for (int sb = 0; sb < 32; ++sb) {
    for (int ch = 0; ch < channels; ++ch) {
      alloc[ch][sb] = (sb < bound || ch == 0) ? static_cast<int>(bits.Read(4)) : alloc[0][sb];
      if (alloc[ch][sb] == 15) return kFrameRejected;
    }
  }
  float scale[2][32];
  for (int sb = 0; sb < 32; ++sb) {
    for (int ch = 0; ch < channels; ++ch) {
      scale[ch][sb] = 0.0f;
      if (alloc[ch][sb] == 0) continue;
      uint32_t index = bits.Read(6);
      if (index == 63) return kFrameRejected;
      scale[ch][sb] = kLayer12ScaleFactors[index];
    }
  }
  if (out == nullptr) return kFrameTaken;

  for (int block = 0; block < 12; ++block) {
    for (int sb = 0; sb < 32; ++sb) {
      uint32_t shared = 0;
      for (int ch = 0; ch < channels; ++ch) {
        float* slot = &m_samples[ch][block * 32 + sb];
        int a = alloc[ch][sb];
        if (a == 0) {
          *slot = 0.0f;
          continue;
        }
        int nb = a + 1;
        uint32_t s = (sb < bound || ch == 0) ? bits.Read(static_cast<unsigned>(nb)) : shared;
        shared = s;
        float m = static_cast<float>((1u << nb) - 1);
        *slot = ((2.0f * static_cast<float>(s) + 1.0f) / m - 1.0f) * scale[ch][sb];
      }
    }
  }
  synthesis.Synthesize(m_samples[0], channels == 2 ? m_samples[1] : nullptr, 12, out, floatOutput);
  return 384 * channels;
}

// Layer II: sblimit subbands (from the frame's allocation table) of 36
// samples, in three parts of 12 (granules 0-3, 4-7, 8-11 of 3 samples).
//   allocation: nbal bits per subband and channel (shared from the bound on);
//     the table maps the value to a quantisation class.
//   scfsi: 2 bits per channel and allocated subband: 0 three scale factors,
//     1 two (the first for parts 0 and 1), 2 one for all, 3 two (the second
//     for parts 1 and 2).
//   samples: per granule, subband and channel (shared from the bound on)
//     either one grouped code word c of three base-L digits, split as
//     s0 = c mod L, s1 = (c / L) mod L, s2 = c / L^2 (first sample in the
//     lowest digit), or three codes of the class's bits.
// Requantisation by class (Layer12Tables.h): value = s * scale + offset, times
// the scale factor of the granule's part.
namespace {

// A grouped code word's three digits (the split above), by code word, for
// each of the grouped classes (3, 5 and 9 levels; 5, 7 and 10 bits): the
// division by a level count that is not a constant costs more than the
// lookup. Every code word of the class's bits is covered, the ones past
// L^3 - 1 too, as the split gives them.
struct GroupedDigits {
  uint8_t digits[3];
};
const GroupedDigits* DigitsOf(const Layer2Class& q) {
  struct Tables {
    GroupedDigits three[32], five[128], nine[1024];
  };
  static const Tables tables = [] {
    Tables t;
    auto fill = [](GroupedDigits* d, uint32_t codes, uint32_t levels) {
      for (uint32_t c = 0; c < codes; ++c) {
        uint32_t rest = c;
        for (int j = 0; j < 3; ++j) {
          d[c].digits[j] = uint8_t(rest % levels);
          rest /= levels;
        }
      }
    };
    fill(t.three, 32, 3);
    fill(t.five, 128, 5);
    fill(t.nine, 1024, 9);
    return t;
  }();
  if (!q.grouped) return nullptr;
  return q.levels == 3 ? tables.three : q.levels == 5 ? tables.five : tables.nine;
}

// What each allocated subband and channel needs for its samples, its class's
// fields at hand.
struct Layer2Band {
  const Layer2Class* q = nullptr;  // null: not allocated
  const GroupedDigits* digits = nullptr;
  unsigned bits = 0;
  float step = 0.0f, offset = 0.0f;     // the class's scale and offset
  float scale[3] = {0.0f, 0.0f, 0.0f};  // the scale factor of each part
};

struct Layer2Frame {
  int channels;
  int sblimit;
  int bound;
  Layer2Band band[2][32];
};

void ReadAllocation(const Layer2AllocTable& table, BitWindow& bits, Layer2Frame& f) {
  for (int sb = 0; sb < f.sblimit; ++sb) {
    for (int ch = 0; ch < f.channels; ++ch) {
      if (sb >= f.bound && ch == 1) {
        f.band[1][sb].q = f.band[0][sb].q;
        continue;
      }
      uint32_t a = bits.Read(table.nbal[sb]);
      f.band[ch][sb].q = a == 0 ? nullptr : &Layer2ClassAt(table.classes[sb][a]);
    }
  }
  for (int sb = 0; sb < f.sblimit; ++sb)
    for (int ch = 0; ch < f.channels; ++ch) {
      Layer2Band& b = f.band[ch][sb];
      if (!b.q) continue;
      b.digits = DigitsOf(*b.q);
      b.bits = static_cast<unsigned>(b.q->bits);
      b.step = b.q->scale;
      b.offset = b.q->offset;
    }
}

// The scfsi fields, then the scale factors they call for; false for the
// forbidden index 63.
bool ReadScaleFactors(BitWindow& bits, Layer2Frame& f) {
  int scfsi[2][32];
  for (int sb = 0; sb < f.sblimit; ++sb)
    for (int ch = 0; ch < f.channels; ++ch) scfsi[ch][sb] = f.band[ch][sb].q ? int(bits.Read(2)) : 0;
  // Which of the (up to three) transmitted factors each part uses.
  static const int kParts[4][3] = {{0, 1, 2}, {0, 0, 1}, {0, 0, 0}, {0, 1, 1}};
  static const int kCount[4] = {3, 2, 1, 2};
  for (int sb = 0; sb < f.sblimit; ++sb) {
    for (int ch = 0; ch < f.channels; ++ch) {
      Layer2Band& b = f.band[ch][sb];
      if (!b.q) continue;
      uint32_t read[3];
      for (int i = 0; i < kCount[scfsi[ch][sb]]; ++i) {
        read[i] = bits.Read(6);
        if (read[i] == 63) return false;
      }
      for (int part = 0; part < 3; ++part) b.scale[part] = kLayer12ScaleFactors[read[kParts[scfsi[ch][sb]][part]]];
    }
  }
  return true;
}

// The three codes of one subband and channel in one granule.
inline void ReadCodes(const Layer2Band& b, BitWindow& bits, uint32_t codes[3]) {
  if (b.digits) {
    const GroupedDigits& d = b.digits[bits.Read(b.bits)];
    for (int j = 0; j < 3; ++j) codes[j] = d.digits[j];
    return;
  }
  for (int j = 0; j < 3; ++j) codes[j] = bits.Read(b.bits);
}

// The 12 granules of 3 samples into samples[ch][(granule * 3 + j) * 32 + sb];
// subbands without allocation stay as they are (zero).
void ReadSamples(BitWindow& bits, const Layer2Frame& f, float (*samples)[36 * 32]) {
  for (int gr = 0; gr < 12; ++gr) {
    const int part = gr / 4;
    for (int sb = 0; sb < f.sblimit; ++sb) {
      uint32_t codes[3] = {0, 0, 0};
      for (int ch = 0; ch < f.channels; ++ch) {
        const Layer2Band& b = f.band[ch][sb];
        if (!b.q) continue;
        if (sb < f.bound || ch == 0) ReadCodes(b, bits, codes);
        const float factor = b.scale[part];
        float* out = &samples[ch][gr * 3 * 32 + sb];
        for (int j = 0; j < 3; ++j) out[32 * j] = (static_cast<float>(codes[j]) * b.step + b.offset) * factor;
      }
    }
  }
}

}  // namespace

int LayerIIDecoder::Decode(const MpegFrameHeader& header, const uint8_t* frame, size_t size,
                           SynthesisFilterbank& synthesis, void* out, bool floatOutput) {
  if (frame == nullptr || header.layer != 1) return kFrameRejected;
  const Layer2AllocTable& table =
      Layer2TableFor(header.version, header.SampleRate(), header.Bitrate(), header.channels);
  Layer2Frame f;
  f.channels = header.channels;
  f.sblimit = table.sblimit;
  f.bound = Layer12Bound(header, table.sblimit);
  const BitReader reader = FrameReader(header, frame, size);
  BitWindow bits(reader);
  ReadAllocation(table, bits, f);
  if (!ReadScaleFactors(bits, f)) return kFrameRejected;
  if (out == nullptr) return kFrameTaken;
  std::memset(m_samples, 0, sizeof(m_samples));
  ReadSamples(bits, f, m_samples);
  synthesis.Synthesize(m_samples[0], f.channels == 2 ? m_samples[1] : nullptr, 36, out, floatOutput);
  return 1152 * f.channels;
}
