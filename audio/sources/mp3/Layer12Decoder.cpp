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
  BitReader reader = FrameReader(header, frame, size);

  int alloc[2][32];
  for (int sb = 0; sb < 32; ++sb) {
    for (int ch = 0; ch < channels; ++ch) {
      alloc[ch][sb] = (sb < bound || ch == 0) ? static_cast<int>(reader.Read(4)) : alloc[0][sb];
      if (alloc[ch][sb] == 15) return kFrameRejected;
    }
  }
  float scale[2][32];
  for (int sb = 0; sb < 32; ++sb) {
    for (int ch = 0; ch < channels; ++ch) {
      scale[ch][sb] = 0.0f;
      if (alloc[ch][sb] == 0) continue;
      uint32_t index = reader.Read(6);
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
        uint32_t s = (sb < bound || ch == 0) ? reader.Read(static_cast<unsigned>(nb)) : shared;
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
int LayerIIDecoder::Decode(const MpegFrameHeader& header, const uint8_t* frame, size_t size,
                           SynthesisFilterbank& synthesis, void* out, bool floatOutput) {
  if (frame == nullptr || header.layer != 1) return kFrameRejected;
  const int channels = header.channels;
  const Layer2AllocTable& table = Layer2TableFor(header.version, header.SampleRate(), header.Bitrate(), channels);
  const int sblimit = table.sblimit;
  const int bound = Layer12Bound(header, sblimit);
  BitReader reader = FrameReader(header, frame, size);

  int klass[2][32];  // class number, -1 none
  for (int sb = 0; sb < sblimit; ++sb) {
    for (int ch = 0; ch < channels; ++ch) {
      if (sb >= bound && ch == 1) {
        klass[1][sb] = klass[0][sb];
        continue;
      }
      uint32_t a = reader.Read(table.nbal[sb]);
      klass[ch][sb] = a == 0 ? -1 : table.classes[sb][a];
    }
  }
  int scfsi[2][32];
  for (int sb = 0; sb < sblimit; ++sb)
    for (int ch = 0; ch < channels; ++ch) scfsi[ch][sb] = klass[ch][sb] < 0 ? 0 : static_cast<int>(reader.Read(2));
  float scale[2][32][3];
  for (int sb = 0; sb < sblimit; ++sb) {
    for (int ch = 0; ch < channels; ++ch) {
      if (klass[ch][sb] < 0) continue;
      // Which of the (up to three) transmitted factors each part uses.
      static const int kParts[4][3] = {{0, 1, 2}, {0, 0, 1}, {0, 0, 0}, {0, 1, 1}};
      static const int kCount[4] = {3, 2, 1, 2};
      uint32_t read[3];
      for (int i = 0; i < kCount[scfsi[ch][sb]]; ++i) {
        read[i] = reader.Read(6);
        if (read[i] == 63) return kFrameRejected;
      }
      for (int part = 0; part < 3; ++part)
        scale[ch][sb][part] = kLayer12ScaleFactors[read[kParts[scfsi[ch][sb]][part]]];
    }
  }
  if (out == nullptr) return kFrameTaken;

  std::memset(m_samples, 0, sizeof(m_samples));
  for (int gr = 0; gr < 12; ++gr) {
    const int part = gr / 4;
    for (int sb = 0; sb < sblimit; ++sb) {
      uint32_t codes[3] = {0, 0, 0};
      for (int ch = 0; ch < channels; ++ch) {
        int k = klass[ch][sb];
        if (k < 0) continue;
        const Layer2Class& q = Layer2ClassAt(k);
        if (sb < bound || ch == 0) {
          if (q.grouped) {
            uint32_t c = reader.Read(static_cast<unsigned>(q.bits));
            uint32_t levels = static_cast<uint32_t>(q.levels);
            for (int j = 0; j < 3; ++j) {
              codes[j] = c % levels;
              c /= levels;
            }
          } else {
            for (int j = 0; j < 3; ++j) codes[j] = reader.Read(static_cast<unsigned>(q.bits));
          }
        }
        float factor = scale[ch][sb][part];
        for (int j = 0; j < 3; ++j)
          m_samples[ch][(gr * 3 + j) * 32 + sb] = (static_cast<float>(codes[j]) * q.scale + q.offset) * factor;
      }
    }
  }
  synthesis.Synthesize(m_samples[0], channels == 2 ? m_samples[1] : nullptr, 36, out, floatOutput);
  return 1152 * channels;
}
