/*
 * Turns the bits of a layer III frame into side information and scale factors, and picks the band
 * boundaries that Huffman decoding and stereo processing work on. Side information has to be read
 * first, because its granule fields choose the field widths, block layout and scale-factor reuse
 * of the later reads. Scale factors then split by version: MPEG-1 looks two lengths up in a table,
 * while MPEG-2/2.5 computes four lengths arithmetically and pairs them with partition sizes.
 * Nothing is kept between calls except what the caller holds in the passed structures.
 */
#include "audio/sources/mp3/Layer3Bitstream.h"

namespace {

// Scale-factor band boundaries, by version * 3 + sampling-rate index:
// 44.1, 48, 32 kHz; 22.05, 24, 16 kHz; 11.025, 12, 8 kHz. The 11.025 and
// 12 kHz rates share the 16 kHz boundaries; 8 kHz has its own (twice the
// 16 kHz widths in the low bands), the table the encoders use at that rate.
const Layer3BandTable kBandTables[9] = {
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 52, 62, 74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576},
     {0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192}},
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 42, 50, 60, 72, 88, 106, 128, 156, 190, 230, 276, 330, 384, 576},
     {0, 4, 8, 12, 16, 22, 28, 38, 50, 64, 80, 100, 126, 192}},
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 54, 66, 82, 102, 126, 156, 194, 240, 296, 364, 448, 550, 576},
     {0, 4, 8, 12, 16, 22, 30, 42, 58, 78, 104, 138, 180, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 24, 32, 42, 56, 74, 100, 132, 174, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 114, 136, 162, 194, 232, 278, 332, 394, 464, 540, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 136, 180, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    {{0, 12, 24, 36, 48, 60, 72, 88, 108, 132, 160, 192, 232, 280, 336, 400, 476, 566, 568, 570, 572, 574, 576},
     {0, 8, 16, 24, 36, 52, 72, 96, 124, 160, 162, 164, 166, 192}},
};

// MPEG-1 scalefac_compress -> (slen1, slen2).
const uint8_t kSlen[2][16] = {{0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
                              {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3}};

// MPEG-2/2.5: how many scale factors each of the four length partitions
// holds, by table (the scalefac_compress range; 3-5 for the right channel
// under intensity stereo) and block kind (long, short, mixed). Short and
// mixed counts are values, three per short band.
const uint8_t kPartitions[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},
    {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}},
    {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},
    {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},
};

// Reads one granule of one channel in strict stream order. Both branches of the window-switching
// flag consume 22 bits, so a granule takes 59 bits in MPEG-1 and 63 in MPEG-2/2.5, whatever the
// block type.
void ReadGranule(bool mpeg1, BitReader& r, Layer3GranuleInfo& g) {
  g.part23Length = static_cast<int>(r.Read(12));
  g.bigValues = static_cast<int>(r.Read(9));
  g.globalGain = static_cast<int>(r.Read(8));
  g.scalefacCompress = static_cast<int>(r.Read(mpeg1 ? 4 : 9));
  g.windowSwitching = r.ReadBit();
  if (g.windowSwitching) {
    g.blockType = static_cast<int>(r.Read(2));
    g.mixedBlock = r.ReadBit();
    g.tableSelect[0] = static_cast<int>(r.Read(5));
    g.tableSelect[1] = static_cast<int>(r.Read(5));
    // Region 2 is empty here, so the stream sends just two table numbers; the third is cleared
    // because the structure may hold an earlier frame's value.
    g.tableSelect[2] = 0;
    for (int w = 0; w < 3; ++w) g.subblockGain[w] = static_cast<int>(r.Read(3));
    // Implicit region counts: short blocks without mixing start region 1
    // after 8 + 1 bands, the others after 7 + 1; no region 2.
    g.region0Count = (g.blockType == 2 && !g.mixedBlock) ? 8 : 7;
    g.region1Count = 20 - g.region0Count;
  } else {
    g.blockType = 0;
    g.mixedBlock = false;
    for (int i = 0; i < 3; ++i) g.tableSelect[i] = static_cast<int>(r.Read(5));
    for (int w = 0; w < 3; ++w) g.subblockGain[w] = 0;
    g.region0Count = static_cast<int>(r.Read(4));
    g.region1Count = static_cast<int>(r.Read(3));
  }
  g.preflag = mpeg1 ? r.ReadBit() : false;
  g.scalefacScale = static_cast<int>(r.Read(1));
  g.count1Table = static_cast<int>(r.Read(1));
}

// Short and mixed blocks ignore scfsi and read every value afresh; the other block types may keep
// groups from granule 0, so `sf` must be the same channel's structure for both granules.
void ReadMpeg1ScaleFactors(const Layer3SideInfo& side, int gr, int ch, BitReader& r, Layer3ScaleFactors& sf) {
  const Layer3GranuleInfo& g = side.granule[gr][ch];
  // Example: scalefacCompress 12 gives lengths 3 and 2, so a long block without reuse takes 11 * 3
  // + 10 * 2 = 53 bits.
  int slen1 = kSlen[0][g.scalefacCompress & 15];
  int slen2 = kSlen[1][g.scalefacCompress & 15];
  if (g.windowSwitching && g.blockType == 2) {
    int firstShort = 0;
    if (g.mixedBlock) {
      for (int b = 0; b < 8; ++b) sf.longBand[b] = static_cast<uint8_t>(r.Read(slen1));
      firstShort = 3;
    }
    for (int b = firstShort; b < 12; ++b) {
      int len = b < 6 ? slen1 : slen2;
      for (int w = 0; w < 3; ++w) sf.shortBand[b][w] = static_cast<uint8_t>(r.Read(len));
    }
    // The top band has no value in the stream; clearing it stops an earlier block's value from
    // lingering.
    for (int w = 0; w < 3; ++w) sf.shortBand[12][w] = 0;
    return;
  }
  static const int kGroupStart[5] = {0, 6, 11, 16, 21};
  for (int group = 0; group < 4; ++group) {
    if (gr == 1 && side.scfsi[ch][group]) continue;  // granule 0's values stay
    int len = group < 2 ? slen1 : slen2;
    for (int b = kGroupStart[group]; b < kGroupStart[group + 1]; ++b)
      sf.longBand[b] = static_cast<uint8_t>(r.Read(len));
  }
  sf.longBand[21] = 0;
  sf.longBand[22] = 0;
}

// Splits scalefacCompress into up to four bit lengths, then reads the partitions in sequence. The
// ranges of the 9-bit code select both the formula and the row of kPartitions, so the two must
// change together.
void ReadLsfScaleFactors(const MpegFrameHeader& header, const Layer3GranuleInfo& g, int ch, BitReader& r,
                         Layer3ScaleFactors& sf) {
  int slen[4] = {0, 0, 0, 0};
  int table = 0;
  int sfc = g.scalefacCompress;
  bool intensityRight = ch == 1 && header.mode == 1 && (header.modeExtension & 1);
  if (!intensityRight) {
    if (sfc < 400) {
      // Example: 399 gives 399 >> 4 = 24 and low bits 15, so the lengths are 4, 4, 3, 3.
      slen[0] = (sfc >> 4) / 5;
      slen[1] = (sfc >> 4) % 5;
      slen[2] = (sfc & 15) >> 2;
      slen[3] = sfc & 3;
      table = 0;
    } else if (sfc < 500) {
      int x = sfc - 400;
      slen[0] = (x >> 2) / 5;
      slen[1] = (x >> 2) % 5;
      slen[2] = x & 3;
      table = 1;
    } else {
      int x = sfc - 500;
      slen[0] = x / 3;
      slen[1] = x % 3;
      table = 2;
    }
    sf.intensityScale = false;
  } else {
    // The low bit carries the intensity scale, leaving 0..255 for the lengths. For example isc 179
    // gives 4, 5, 5.
    int isc = sfc >> 1;
    sf.intensityScale = sfc & 1;
    if (isc < 180) {
      slen[0] = isc / 36;
      slen[1] = (isc % 36) / 6;
      slen[2] = (isc % 36) % 6;
      table = 3;
    } else if (isc < 244) {
      int x = isc - 180;
      slen[0] = (x & 63) >> 4;
      slen[1] = (x & 15) >> 2;
      slen[2] = x & 3;
      table = 4;
    } else {
      int x = isc - 244;
      slen[0] = x / 3;
      slen[1] = x % 3;
      table = 5;
    }
  }
  int kind = (g.windowSwitching && g.blockType == 2) ? (g.mixedBlock ? 2 : 1) : 0;
  const uint8_t* counts = kPartitions[table][kind];
  // The values run in one sequence: long blocks bands 0-20; short blocks
  // bands 0-11 window by window; mixed blocks long bands 0-5 and then short
  // bands 3-11.
  int index = 0;
  for (int p = 0; p < 4; ++p) {
    // Layer3Stereo treats a position at or above this maximum as illegal: length 3 gives 7,
    // leaving 0..6 usable. Length 0 gives 0, so no position in that partition is legal.
    uint8_t maxPos = static_cast<uint8_t>((1 << slen[p]) - 1);
    for (int n = 0; n < counts[p]; ++n, ++index) {
      uint8_t v = static_cast<uint8_t>(r.Read(slen[p]));
      if (kind == 0) {
        sf.longBand[index] = v;
        sf.longMaxPosition[index] = maxPos;
      } else if (kind == 2 && index < 6) {
        sf.longBand[index] = v;
        sf.longMaxPosition[index] = maxPos;
      } else {
        // In a mixed block the six long values come first: index 6 maps to band 3, window 0, and
        // the last index, 32, to s = 26, band 11, window 2.
        int s = kind == 2 ? index - 6 : index;
        int band = s / 3 + (kind == 2 ? 3 : 0);
        sf.shortBand[band][s % 3] = v;
        sf.shortMaxPosition[band] = maxPos;
      }
    }
  }
  if (kind == 0) {
    for (int b = 21; b < 23; ++b) sf.longBand[b] = 0;
  } else {
    for (int w = 0; w < 3; ++w) sf.shortBand[12][w] = 0;
  }
}

}  // namespace

// Has 22 entries against the 23 of longBand, so an index must stay below 22.
const uint8_t kLayer3Pretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};

const Layer3BandTable& Layer3Bands(int version, int sampleRateIndex) {
  // Example: version 2 with rate index 1 gives 7, the 12 kHz row. An index outside the table falls
  // back to the 44.1 kHz row.
  int index = version * 3 + sampleRateIndex;
  if (index < 0 || index > 8) index = 0;
  return kBandTables[index];
}

// Consumes the whole side information before judging it, so the reader ends past it even when the
// answer is false. That is 32 bytes for two channels or 17 for one in MPEG-1, and 17 or 9 in
// MPEG-2/2.5. `channels` must be 1 or 2 to fit the arrays.
bool ReadLayer3SideInfo(const MpegFrameHeader& header, BitReader& r, Layer3SideInfo& side) {
  bool mpeg1 = header.version == 0;
  int channels = header.channels;
  if (mpeg1) {
    side.mainDataBegin = static_cast<int>(r.Read(9));
    side.privateBits = static_cast<int>(r.Read(channels == 1 ? 5 : 3));
    for (int ch = 0; ch < channels; ++ch)
      for (int group = 0; group < 4; ++group) side.scfsi[ch][group] = static_cast<int>(r.Read(1));
  } else {
    side.mainDataBegin = static_cast<int>(r.Read(8));
    side.privateBits = static_cast<int>(r.Read(channels == 1 ? 1 : 2));
  }
  int granules = mpeg1 ? 2 : 1;
  for (int gr = 0; gr < granules; ++gr)
    for (int ch = 0; ch < channels; ++ch) ReadGranule(mpeg1, r, side.granule[gr][ch]);
  if (!mpeg1) {
    // MPEG-2/2.5 have no preflag bit: it is set by scalefac_compress 500 and
    // above, except for the right channel under intensity stereo.
    bool intensity = header.mode == 1 && (header.modeExtension & 1);
    for (int ch = 0; ch < channels; ++ch) {
      Layer3GranuleInfo& g = side.granule[0][ch];
      // Has to follow ReadGranule, which sets preflag to false for these versions.
      g.preflag = g.scalefacCompress >= 500 && !(intensity && ch == 1);
    }
  }

  if (side.mainDataBegin > 511) return false;
  for (int gr = 0; gr < granules; ++gr) {
    for (int ch = 0; ch < channels; ++ch) {
      const Layer3GranuleInfo& g = side.granule[gr][ch];
      // Big values are coded in pairs, so 288 already fills all 576 lines.
      if (g.bigValues > 288) return false;
      if (g.windowSwitching && g.blockType == 0) return false;
    }
    // Layer3Stereo applies a single granule's block layout to both channels, so joint stereo needs
    // matching block types.
    if (channels == 2 && header.mode == 1 &&
        side.granule[gr][0].blockType != side.granule[gr][1].blockType)
      return false;
  }
  return true;
}

// The bits read here count towards part23Length, so the caller must note the reader's position
// beforehand to work out the end passed to Layer3DecodeHuffman.
void ReadLayer3ScaleFactors(const MpegFrameHeader& header, const Layer3SideInfo& side, int gr, int ch,
                            BitReader& reader, Layer3ScaleFactors& sf) {
  if (header.version == 0)
    ReadMpeg1ScaleFactors(side, gr, ch, reader, sf);
  else
    ReadLsfScaleFactors(header, side.granule[gr][ch], ch, reader, sf);
}
