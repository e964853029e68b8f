// Layer3Spectrum: the spectral lines of one granule and channel, in one pass
// over the main data: the Huffman-coded values (big values with linbits and
// signs, then count1 quadruples) are requantised as they are decoded, and
// short blocks are reordered as they are written, so no array of integer
// values lies between the steps. The lookup tables are built once, on first
// use, from Layer3HuffmanTables; decoding allocates nothing. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/sources/mp3/BitReader.h"
#include "audio/sources/mp3/Layer3Bitstream.h"

// Decodes from the reader's position up to the bit position `end` (the
// scale-factor start plus part2_3_length) into xr[0, 576), every line
// written. Region boundaries are clamped to 576 lines; count1 quadruples stop
// at line 576 and at `end` (a quadruple that crosses `end` is dropped).
//
// Requantisation (only for decoded values; the other lines are 0):
//   long bands:  xr = 2^((global_gain - 210)/4)
//                     * 2^(-(1 + scalefac_scale)/2 * (sf + preflag pretab)) * sign(v) |v|^(4/3)
//   short bands: xr = 2^((global_gain - 210)/4) * 2^(-2 subblock_gain[w])
//                     * 2^(-(1 + scalefac_scale)/2 * sf[w]) * sign(v) |v|^(4/3),
// in quarter powers of 2 the exponents (gain - 210) - 2 (1 + scale)(sf + preflag pretab)
// and (gain - 210) - 8 subblock_gain - 2 (1 + scale) sf. Short bands (the part
// above line 36 of a mixed block, from the first short band that starts
// there) move from window order to the interleaved order: line j of window w
// of a band starting at short line s goes to 3 s + 3 j + w. Values of a mixed
// block between line 36 and that short band's start are dropped.
//
// Leaves the reader at `end` and answers the line count past which every
// line is 0: the decoded lines of a long block; for short bands the end of
// the last band that holds decoded lines.
int Layer3DecodeSpectrum(BitReader& reader, size_t end, const Layer3GranuleInfo& granule, const Layer3ScaleFactors& sf,
                         const Layer3BandTable& bands, float* xr);

// True when every code table is a complete prefix code and the lookup tables
// were built (checked once at start-up; the tests assert it).
bool Layer3HuffmanTablesValid();
