// Layer III sample reconstruction before the hybrid filterbank, after the
// requantised and reordered lines (Layer3Spectrum): stereo processing
// (mid/side and intensity, MPEG-1 and MPEG-2/2.5) and the antialias
// butterflies.
// Every stage takes and gives a line count: lines at and past it are zero,
// so the later stages (and the filterbank) skip the silent top of the
// spectrum. Pure functions over caller buffers; any thread.
#pragma once

#include <cstdint>

#include "audio/sources/mp3/Layer3Bitstream.h"

// Joint-stereo processing of one granule, both channels in place. `right`
// describes the right channel (its block layout and scale factors give the
// intensity positions); counts are updated.
void Layer3Stereo(const MpegFrameHeader& header, const Layer3GranuleInfo& right, const Layer3ScaleFactors& sfRight,
                  const Layer3BandTable& bands, float* left, float* rightLines, int* countLeft, int* countRight);

// The butterflies across subband boundaries: 31 for long blocks, 1 for mixed,
// none for short. Answers the new count.
int Layer3Antialias(const Layer3GranuleInfo& granule, float* xr, int count);
