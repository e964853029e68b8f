// MpegDecoder: the front of the MPEG audio decoding core. It decodes one
// frame at a time (layers I to III; MPEG-1, MPEG-2 and MPEG-2.5) from a byte
// buffer that starts with the frame's header into interleaved 16-bit or float
// PCM, keeping what carries from frame to frame: the layer III bit reservoir,
// scale factors (for scfsi) and hybrid filterbank overlap, and the synthesis
// history. Layers I and II go to LayerIDecoder / LayerIIDecoder over the same
// synthesis filterbank; a change of layer clears every history first, as a
// new decoder for the new layer would start. Frames are found and timed by MpegFrameHeader / MpegTiming; the
// owner hands over each frame and calls Reset before decoding after a seek.
//
// One decoder per stream; not thread-safe (its owner's lock guards it).
// Decoding allocates nothing and calls nothing virtual; the decoder holds
// about 40 KB of state, so owners should allocate it rather than keep it
// on a thread stack.
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/sources/mp3/HybridFilterbank.h"
#include "audio/sources/mp3/Layer12Decoder.h"
#include "audio/sources/mp3/Layer3Bitstream.h"
#include "audio/sources/mp3/MpegFastPath.h"
#include "audio/sources/mp3/MpegFrameHeader.h"
#include "audio/sources/mp3/SynthesisFilterbank.h"

class MpegDecoder {
 public:
  // Sample values of the largest frame: 1152 samples of two channels.
  static constexpr int kMaxSamples = 2304;
  // Room the main-data reservoir keeps: the longest main_data_begin (511)
  // plus the largest frame.
  static constexpr int kReservoirBytes = 4096;

  explicit MpegDecoder(MpegFastPath variant = MpegDefaultFastPath());

  // Decodes the frame at frame[0, size); `size` may be short of the frame's
  // length (a frame cut off by the end of the stream: the missing bytes read
  // as zero). `out` has room for kMaxSamples values of the chosen width, or
  // is null to take the frame's main data into the reservoir only.
  // Answers the number of sample values written, all channels together
  // (interleaved): the header's SamplesPerFrame() times its channel count,
  // so 384 or 1152 per channel for layers I and II and 576 per granule and
  // channel for layer III. Or an MpegFrameAnswer: kFrameTaken without an
  // output buffer, kFrameRejected (nothing changes), and for layer III
  // kFrameReservoirShort (nothing written) and kFrameCutOff (the bits read
  // ran past the bytes given; every sample value of the frame is written
  // all the same, that same count).
  int DecodeFrame(const uint8_t* frame, size_t size, void* out, bool floatOutput);

  // Empties the reservoir and clears the filterbank histories and scale
  // factors (before decoding after a seek).
  void Reset();

  // The header of the last frame given to DecodeFrame.
  const MpegFrameHeader& Header() const { return m_header; }
  MpegFastPath Variant() const { return m_synthesis.Variant(); }

 private:
  void DecodeGranule(int gr, BitReader& reader, void* out, bool floatOutput);

  MpegFrameHeader m_header;
  Layer3SideInfo m_side;
  Layer3ScaleFactors m_scaleFactors[2];
  HybridFilterbank m_hybrid;
  SynthesisFilterbank m_synthesis;
  LayerIDecoder m_layer1;
  LayerIIDecoder m_layer2;

  uint8_t m_reservoir[kReservoirBytes];
  size_t m_reservoirSize = 0;  // bytes held: earlier frames' main data, then the current frame's

  alignas(32) float m_lines[2][576];
  alignas(32) float m_slots[2][576];  // hybrid output, [t * 32 + sb]
};
