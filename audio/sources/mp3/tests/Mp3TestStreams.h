// Streams of kinds the encoders of the tests do not make, written by the
// tests' own small encoders so the reference decoder and ours can decode
// them: layer I (any version, mode and CRC), and layer III with intensity
// stereo (MPEG-1 and MPEG-2/2.5, long and short blocks).
//
// The layer III writer makes frames from quantised lines and scale factors
// chosen by the test. Every frame is self-contained (main_data_begin 0);
// lines are Huffman coded with table 15 in every region (magnitudes up to 15,
// no count1 part).
#pragma once

#include <cstdint>
#include <vector>

struct Layer3TestGranule {
  int blockType = 0;  // 0 long; 2 short (window switching, not mixed)
  int globalGain = 170;
  // MPEG-1: 4 bits (slen1, slen2 by the standard's table). MPEG-2/2.5: 9
  // bits; below 400 for every channel except the right one under intensity
  // stereo, whose value halved must stay below 180 (its lowest bit is
  // intensity_scale).
  int scalefacCompress = 0;
  int scalefacScale = 0;
  int subblockGain[3] = {0, 0, 0};
  uint8_t longSf[21] = {};      // bands 0..20
  uint8_t shortSf[12][3] = {};  // bands 0..11, by window
  // Quantised lines in the order of the bitstream (short blocks: band by
  // band, and in each band window by window); magnitudes up to 15.
  int32_t values[576] = {};
};

struct Layer3TestFrame {
  uint32_t header = 0;
  Layer3TestGranule granule[2][2];  // [granule][channel]; MPEG-2/2.5 use granule 0
};

// The frame's bytes, or nothing when its main data does not fit the frame.
std::vector<uint8_t> WriteLayer3Frame(const Layer3TestFrame& frame);

// The kinds of joint-stereo test streams.
struct IntensityStreamKind {
  uint32_t header;  // a joint-stereo header with the intensity bit of the mode extension set
  int blockType;    // 0 long blocks, 2 short blocks throughout
  int frames;
  uint32_t seed;
  // The reference form of the stream: where the right channel leaves the top
  // band (long 21, short 12) alone in the intensity region, that band is
  // coded in both channels with the left channel's lines instead (what its
  // default position, factors 1 and 1, gives), so the stream has the same
  // sound without intensity coding there.
  bool explicitTopBand = false;
};

// A stream of seeded frames: the left channel busy up to the top of the
// spectrum, the right channel silent from a band that moves from frame to
// frame (the intensity region above it, with random positions, the illegal
// ones included); some frames leave the right channel silent throughout.
// Without mid/side, in long blocks and in MPEG-1 short blocks, some frames
// leave the right channel busy inside the last band that has a scale factor
// (long band 20, short band 11 in some window), so the band above it is
// intensity-coded alone. (With mid/side the top band's result has no
// explicit form; in MPEG-2/2.5 short blocks the reference decoder does not
// take the right channel's band 12 into account when it finds the intensity
// region, so neither form of such a frame has a reference.)
std::vector<uint8_t> MakeIntensityStream(const IntensityStreamKind& kind);

// A layer I stream: per subband a sine in the subband domain (an arbitrary
// but valid signal), quantised with a fixed allocation (more bits in the low
// subbands) and a scale factor per frame that follows a slow envelope.
// version 0 MPEG-1 / 1 MPEG-2; rateIndex and bitrateIndex as in the header.
std::vector<uint8_t> EncodeLayerI(int version, int rateIndex, int bitrateIndex, int mode, int modeExtension, bool crc,
                                  int frames);
