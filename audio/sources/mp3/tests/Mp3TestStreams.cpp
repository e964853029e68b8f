#include "audio/sources/mp3/tests/Mp3TestStreams.h"

#include <cmath>
#include <random>

#include "audio/sources/mp3/Layer3Bitstream.h"
#include "audio/sources/mp3/Layer3HuffmanTables.h"
#include "audio/sources/mp3/MpegFrameHeader.h"
#include "audio/sources/mp3/tests/Mp3BitWriter.h"

namespace {

// Huffman table 15 (index 12 of the code tables): pairs up to 15, no linbits.
constexpr int kTable15Select = 15;
constexpr int kTable15Index = 12;

// MPEG-1 scalefac_compress -> slen1 (bands 0-10 long, 0-5 short) and slen2.
const int kSlen1[16] = {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4};
const int kSlen2[16] = {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3};

bool IntensityRight(const MpegFrameHeader& h, int ch) { return ch == 1 && h.mode == 1 && (h.modeExtension & 1); }

// MPEG-2/2.5: the four lengths and how many scale factors each holds (long
// or short blocks), for the two ranges of scalefac_compress the tests use.
struct LsfLayout {
  int slen[4];
  int count[4];
};
LsfLayout LsfLayoutOf(int sfc, bool intensityRight, bool shortBlock) {
  LsfLayout l = {};
  if (!intensityRight) {
    l.slen[0] = (sfc >> 4) / 5;
    l.slen[1] = (sfc >> 4) % 5;
    l.slen[2] = (sfc & 15) >> 2;
    l.slen[3] = sfc & 3;
    const int longCounts[4] = {6, 5, 5, 5}, shortCounts[4] = {9, 9, 9, 9};
    for (int p = 0; p < 4; ++p) l.count[p] = shortBlock ? shortCounts[p] : longCounts[p];
  } else {
    int isc = sfc >> 1;
    l.slen[0] = isc / 36;
    l.slen[1] = (isc % 36) / 6;
    l.slen[2] = isc % 6;
    const int longCounts[4] = {7, 7, 7, 0}, shortCounts[4] = {12, 12, 12, 0};
    for (int p = 0; p < 4; ++p) l.count[p] = shortBlock ? shortCounts[p] : longCounts[p];
  }
  return l;
}

void WriteScaleFactors(const MpegFrameHeader& h, int ch, const Layer3TestGranule& g, Mp3BitWriter& w) {
  const bool shortBlock = g.blockType == 2;
  if (h.version == 0) {
    const int slen1 = kSlen1[g.scalefacCompress & 15], slen2 = kSlen2[g.scalefacCompress & 15];
    if (shortBlock) {
      for (int b = 0; b < 12; ++b)
        for (int win = 0; win < 3; ++win) w.Put(g.shortSf[b][win], b < 6 ? slen1 : slen2);
    } else {
      for (int b = 0; b < 21; ++b) w.Put(g.longSf[b], b < 11 ? slen1 : slen2);
    }
    return;
  }
  const LsfLayout l = LsfLayoutOf(g.scalefacCompress, IntensityRight(h, ch), shortBlock);
  int index = 0;
  for (int p = 0; p < 4; ++p)
    for (int n = 0; n < l.count[p]; ++n, ++index)
      w.Put(shortBlock ? g.shortSf[index / 3][index % 3] : g.longSf[index], l.slen[p]);
}

int BigValues(const Layer3TestGranule& g) {
  int last = 575;
  while (last >= 0 && g.values[last] == 0) --last;
  return (last + 2) / 2;
}

void WriteHuffman(const Layer3TestGranule& g, int bigValues, Mp3BitWriter& w) {
  const Layer3CodeTable& t = kLayer3CodeTables[kTable15Index];
  for (int i = 0; i < 2 * bigValues; i += 2) {
    const int x = g.values[i], y = g.values[i + 1];
    const int ax = x < 0 ? -x : x, ay = y < 0 ? -y : y;
    const int entry = ax * t.size + ay;
    w.Put(t.code[entry], t.length[entry]);
    if (ax) w.Put(x < 0, 1);
    if (ay) w.Put(y < 0, 1);
  }
}

void WriteGranuleSide(const MpegFrameHeader& h, const Layer3TestGranule& g, int part23, int bigValues,
                      Mp3BitWriter& w) {
  const bool mpeg1 = h.version == 0;
  w.Put(uint32_t(part23), 12);
  w.Put(uint32_t(bigValues), 9);
  w.Put(uint32_t(g.globalGain), 8);
  w.Put(uint32_t(g.scalefacCompress), mpeg1 ? 4 : 9);
  if (g.blockType == 2) {
    w.Put(1, 1);  // window switching
    w.Put(2, 2);  // block type
    w.Put(0, 1);  // not mixed
    w.Put(kTable15Select, 5);
    w.Put(kTable15Select, 5);
    for (int win = 0; win < 3; ++win) w.Put(uint32_t(g.subblockGain[win]), 3);
  } else {
    w.Put(0, 1);
    for (int r = 0; r < 3; ++r) w.Put(kTable15Select, 5);
    w.Put(7, 4);  // region0_count
    w.Put(7, 3);  // region1_count
  }
  if (mpeg1) w.Put(0, 1);  // preflag
  w.Put(uint32_t(g.scalefacScale), 1);
  w.Put(0, 1);  // count1 table A (no count1 part is written)
}

}  // namespace

std::vector<uint8_t> WriteLayer3Frame(const Layer3TestFrame& frame) {
  MpegFrameHeader h;
  if (!h.Parse(frame.header) || h.layer != 2 || h.crc) return {};
  const bool mpeg1 = h.version == 0;
  const int granules = mpeg1 ? 2 : 1;
  Mp3BitWriter data;
  int part23[2][2] = {}, bigValues[2][2] = {};
  for (int gr = 0; gr < granules; ++gr)
    for (int ch = 0; ch < h.channels; ++ch) {
      const Layer3TestGranule& g = frame.granule[gr][ch];
      const size_t start = data.BitCount();
      WriteScaleFactors(h, ch, g, data);
      bigValues[gr][ch] = BigValues(g);
      WriteHuffman(g, bigValues[gr][ch], data);
      part23[gr][ch] = int(data.BitCount() - start);
    }

  Mp3BitWriter w;
  w.Put(frame.header, 32);
  w.Put(0, mpeg1 ? 9 : 8);  // main_data_begin
  w.Put(0, mpeg1 ? (h.channels == 1 ? 5 : 3) : (h.channels == 1 ? 1 : 2));
  if (mpeg1) w.Put(0, 4 * h.channels);  // scfsi
  for (int gr = 0; gr < granules; ++gr)
    for (int ch = 0; ch < h.channels; ++ch)
      WriteGranuleSide(h, frame.granule[gr][ch], part23[gr][ch], bigValues[gr][ch], w);
  std::vector<uint8_t> bytes = w.Bytes();
  bytes.resize(4 + size_t(h.SideInfoLength()), 0);
  const std::vector<uint8_t>& main = data.Bytes();
  if (bytes.size() + main.size() > size_t(h.FrameLength())) return {};
  bytes.insert(bytes.end(), main.begin(), main.end());
  bytes.resize(size_t(h.FrameLength()), 0);
  return bytes;
}

namespace {

// The scale-factor band of each line in bitstream order: long band b, or
// short band b of window w (lines of a short band lie window by window).
struct BandOfLine {
  int band[576];
  int window[576];
};
BandOfLine BandsOfLines(const Layer3BandTable& bands, bool shortBlock) {
  BandOfLine m = {};
  if (!shortBlock) {
    for (int b = 0; b < 22; ++b)
      for (int i = bands.longStart[b]; i < bands.longStart[b + 1]; ++i) m.band[i] = b, m.window[i] = 0;
    return m;
  }
  for (int b = 0; b < 13; ++b) {
    const int start = bands.shortStart[b], width = bands.shortStart[b + 1] - start;
    for (int win = 0; win < 3; ++win)
      for (int j = 0; j < width; ++j)
        m.band[3 * start + win * width + j] = b, m.window[3 * start + win * width + j] = win;
  }
  return m;
}

// One granule of the stream: `density` of the left lines nonzero; the right
// channel's lines nonzero only in bands below `rightEnd` (per window).
void FillGranule(const MpegFrameHeader& h, int blockType, int density, const int (&rightEnd)[3], bool explicitTopBand,
                 std::mt19937& rng, Layer3TestGranule (&g)[2]) {
  const bool shortBlock = blockType == 2;
  const BandOfLine map = BandsOfLines(Layer3Bands(h.version, h.sampleRateIndex), shortBlock);
  for (int ch = 0; ch < 2; ++ch) {
    g[ch] = Layer3TestGranule();
    g[ch].blockType = blockType;
    g[ch].globalGain = 176;
  }
  // The right channel's scale factors are its intensity positions, 0 to 7
  // (3 bits each): 7 is illegal in MPEG-1, and in MPEG-2/2.5 the largest
  // value of 3 bits is.
  const bool mpeg1 = h.version == 0;
  g[1].scalefacCompress = mpeg1 ? 13 : 2 * (3 * 36 + 3 * 6 + 3) + int(rng() & 1);
  for (int b = 0; b < 21; ++b) g[1].longSf[b] = uint8_t(rng() % 8);
  for (int b = 0; b < 12; ++b)
    for (int win = 0; win < 3; ++win) g[1].shortSf[b][win] = uint8_t(rng() % 8);
  for (int i = 0; i < 576; ++i) {
    const int band = map.band[i], window = map.window[i];
    // Louder low bands, a busy top band all the same.
    const int magnitude = band < 6 ? 7 : band < 14 ? 4 : 2;
    if (int(rng() % 100) < density) g[0].values[i] = int32_t(1 + rng() % magnitude) * (rng() & 1 ? -1 : 1);
    if (band < rightEnd[window] && int(rng() % 100) < density)
      g[1].values[i] = int32_t(1 + rng() % 3) * (rng() & 1 ? -1 : 1);
  }
  // A right channel that ends inside a band ends with a nonzero line there.
  for (int i = 575; i >= 0; --i)
    if (map.band[i] == rightEnd[map.window[i]] - 1) {
      g[1].values[i] = 1;
      if (!shortBlock) break;
    }
  // The top band alone in the intensity region, in its explicit form: the
  // left channel's lines in both channels (equal gains, no scale factor).
  const int top = shortBlock ? 12 : 21;
  for (int i = 0; explicitTopBand && i < 576; ++i)
    if (map.band[i] == top && rightEnd[map.window[i]] == top) g[1].values[i] = g[0].values[i];
}

}  // namespace

std::vector<uint8_t> MakeIntensityStream(const IntensityStreamKind& kind) {
  MpegFrameHeader h;
  if (!h.Parse(kind.header)) return {};
  const int granules = h.version == 0 ? 2 : 1;
  // The top band with a scale factor: long 20, short 11.
  const int topCoded = kind.blockType == 2 ? 11 : 20;
  // Where a lone top band is made (see the header).
  const bool loneTopBand = (h.modeExtension & 2) == 0 && (kind.blockType != 2 || h.version == 0);
  std::vector<uint8_t> stream;
  for (int f = 0; f < kind.frames; ++f) {
    // The densest frame that fits in both forms, so the two forms of a
    // stream differ only where the top band is.
    auto make = [&](int density, bool explicitTopBand) {
      std::mt19937 rng(kind.seed * 7919u + uint32_t(f));
      Layer3TestFrame frame;
      frame.header = kind.header;
      for (int gr = 0; gr < granules; ++gr) {
        int rightEnd[3];
        for (int win = 0; win < 3; ++win) {
          switch ((f + gr + win) % 4) {
            case 0:  // a silent right channel: intensity from band 0
              rightEnd[win] = 0;
              break;
            case 1:  // busy up to the top coded band: the band above is intensity-coded alone
              rightEnd[win] = loneTopBand ? topCoded + 1 : 0;
              break;
            default:
              rightEnd[win] = 3 + int(rng() % uint32_t(topCoded - 4));
              break;
          }
        }
        FillGranule(h, kind.blockType, density, rightEnd, explicitTopBand, rng, frame.granule[gr]);
      }
      return WriteLayer3Frame(frame);
    };
    int density = 60;
    while (density > 5 && make(density, true).empty()) density -= 5;
    const std::vector<uint8_t> bytes = make(density, kind.explicitTopBand);
    stream.insert(stream.end(), bytes.begin(), bytes.end());
  }
  return stream;
}

std::vector<uint8_t> EncodeLayerI(int version, int rateIndex, int bitrateIndex, int mode, int modeExtension, bool crc,
                                  int frames) {
  MpegFrameHeader h;
  uint32_t word = 0xFFE00000u | (version == 0 ? 3u : 2u) << 19 | 3u << 17 | (crc ? 0u : 1u) << 16 |
                  uint32_t(bitrateIndex) << 12 | uint32_t(rateIndex) << 10 | uint32_t(mode) << 6 |
                  uint32_t(modeExtension) << 4;
  if (!h.Parse(word)) return {};
  const int length = h.FrameLength();
  const int channels = h.channels;
  const int bound = mode == 1 ? (modeExtension + 1) * 4 : 32;
  std::vector<uint8_t> out;
  for (int f = 0; f < frames; ++f) {
    Mp3BitWriter w;
    w.Put(word, 32);
    if (crc) w.Put(0, 16);
    // Budget the allocation to the frame: 4 bits + 6 scale bits + 12 * nb per
    // subband and channel must fit.
    int alloc[32];
    int budget = (length - 4 - (crc ? 2 : 0)) * 8;
    for (int sb = 0; sb < 32; ++sb) {
      int wanted = sb < 4 ? 11 : sb < 12 ? 6 : sb < 24 ? 3 : sb < 30 ? 1 : 0;
      int need = 4 * (sb < bound ? channels : 1);
      budget -= need;
      alloc[sb] = 0;
      for (int a = wanted; a > 0; --a) {
        int cost = (6 + 12 * (a + 1)) * channels - (sb < bound ? 0 : 12 * (a + 1) * (channels - 1));
        if (cost + 4 * 32 <= budget) {
          alloc[sb] = a;
          budget -= cost;
          break;
        }
      }
    }
    for (int sb = 0; sb < 32; ++sb)
      for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch) w.Put(uint32_t(alloc[sb]), 4);
    int scf[2][32];
    for (int sb = 0; sb < 32; ++sb)
      for (int ch = 0; ch < channels; ++ch) {
        scf[ch][sb] = 21 + (sb % 7) + ch * 2 + (f / 3) % 9;  // quiet enough not to clip
        if (alloc[sb]) w.Put(uint32_t(scf[ch][sb]), 6);
      }
    for (int block = 0; block < 12; ++block)
      for (int sb = 0; sb < 32; ++sb)
        for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch) {
          int a = alloc[sb];
          if (!a) continue;
          int nb = a + 1;
          double t = f * 12 + block;
          double v = 0.9 * std::sin(t * (0.05 + 0.013 * sb) + ch * 1.3 + sb);
          // Inverse of value = 2s/M - 1 + 1/M: s = ((v + 1) M - 1) / 2.
          double m = double((1 << nb) - 1);
          long s = std::lround(((v + 1.0) * m - 1.0) / 2.0);
          if (s < 0) s = 0;
          if (s > long(m) - 1) s = long(m) - 1;
          w.Put(uint32_t(s), nb);
        }
    std::vector<uint8_t>& bytes = w.Bytes();
    bytes.resize(static_cast<size_t>(length), 0);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}
