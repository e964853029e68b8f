// Layer III bitstream: the side information of a frame, the scale factors of
// a granule and channel, and the scale-factor band boundaries of the nine
// sampling rates. Pure functions over a BitReader; any thread.
#pragma once

#include <cstdint>

#include "audio/sources/mp3/BitReader.h"
#include "audio/sources/mp3/MpegFrameHeader.h"

struct Layer3GranuleInfo {
  int part23Length = 0;
  int bigValues = 0;
  int globalGain = 0;
  int scalefacCompress = 0;
  bool windowSwitching = false;
  int blockType = 0;  // 0 normal, 1 start, 2 short, 3 stop
  bool mixedBlock = false;
  int tableSelect[3] = {0, 0, 0};
  int subblockGain[3] = {0, 0, 0};
  int region0Count = 0;
  int region1Count = 0;
  bool preflag = false;
  int scalefacScale = 0;
  int count1Table = 0;
};

struct Layer3SideInfo {
  int mainDataBegin = 0;
  int privateBits = 0;
  int scfsi[2][4] = {};           // MPEG-1 only
  Layer3GranuleInfo granule[2][2];  // [granule][channel]; MPEG-2/2.5 use granule 0
};

// Scale factors of one granule and channel. For MPEG-2/2.5 the largest legal
// intensity position of each band ((1 << length) - 1) is kept beside them.
struct Layer3ScaleFactors {
  uint8_t longBand[23] = {};
  uint8_t shortBand[13][3] = {};
  uint8_t longMaxPosition[23] = {};
  uint8_t shortMaxPosition[13] = {};
  bool intensityScale = false;  // MPEG-2/2.5 right channel under intensity stereo
};

// Band boundaries in lines: 23 long (0 .. 576) and 14 short (0 .. 192) per window.
struct Layer3BandTable {
  int16_t longStart[23];
  int16_t shortStart[14];
};
// The table for a frame: version * 3 + sampling-rate index.
const Layer3BandTable& Layer3Bands(int version, int sampleRateIndex);

// Reads the side information at the reader's position (just after the header
// and CRC). Answers false for side information the decoder rejects:
// main_data_begin above 511, big_values above 288, window switching with
// block type 0, or (joint stereo, two channels) granule channels that differ
// in block type.
bool ReadLayer3SideInfo(const MpegFrameHeader& header, BitReader& reader, Layer3SideInfo& side);

// Reads the scale factors of granule gr, channel ch from main data. `sf` holds
// the previous granule's values on entry (MPEG-1 scfsi keeps them).
void ReadLayer3ScaleFactors(const MpegFrameHeader& header, const Layer3SideInfo& side, int gr, int ch,
                            BitReader& reader, Layer3ScaleFactors& sf);

extern const uint8_t kLayer3Pretab[22];
