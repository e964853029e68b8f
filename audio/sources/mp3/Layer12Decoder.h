// LayerIDecoder and LayerIIDecoder: one frame of layer I or layer II (MPEG-1,
// and MPEG-2 / MPEG-2.5 at the lower sampling rates) into interleaved PCM
// through the shared synthesis filterbank. Each frame is complete in itself:
// the decoders keep nothing from frame to frame except what the synthesis
// filterbank's history carries, and Reset therefore does nothing.
//
// Owned by MpegDecoder and used under its owner's lock only. Every bit is read
// through a BitReader bounded by the bytes given, so a short or crafted frame
// reads zeros past its end, never past the buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/sources/mp3/MpegFrameHeader.h"
#include "audio/sources/mp3/SynthesisFilterbank.h"

class LayerIDecoder {
 public:
  // Decodes the layer I frame at frame[0, size) (header first). Answers the
  // number of sample values written (384 per channel, interleaved),
  // kFrameTaken when out is null (the frame is taken without decoding), or
  // kFrameRejected (a forbidden allocation or scale factor; nothing written).
  int Decode(const MpegFrameHeader& header, const uint8_t* frame, size_t size, SynthesisFilterbank& synthesis,
             void* out, bool floatOutput);
  void Reset() {}

 private:
  alignas(16) float m_samples[2][12 * 32];  // [block * 32 + sb]
};

class LayerIIDecoder {
 public:
  // As LayerIDecoder, 1152 sample values per channel.
  int Decode(const MpegFrameHeader& header, const uint8_t* frame, size_t size, SynthesisFilterbank& synthesis,
             void* out, bool floatOutput);
  void Reset() {}

 private:
  alignas(16) float m_samples[2][36 * 32];  // [(granule * 3 + j) * 32 + sb]
};

// The joint-stereo bound: in joint-stereo mode 4, 8, 12 or 16 subbands for
// mode extension 0..3 (never above `limit`); otherwise `limit` (32 for
// layer I, sblimit for layer II).
int Layer12Bound(const MpegFrameHeader& header, int limit);
