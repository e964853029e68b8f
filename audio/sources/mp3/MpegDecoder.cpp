#include "audio/sources/mp3/MpegDecoder.h"

#include <cstring>

#include "audio/sources/mp3/Layer3Reconstruction.h"
#include "audio/sources/mp3/Layer3Spectrum.h"

MpegDecoder::MpegDecoder(MpegFastPath variant) : m_hybrid(variant), m_synthesis(variant) { Reset(); }

// Leaves m_header alone, so the next frame can still be compared with the last layer.
void MpegDecoder::Reset() {
  m_reservoirSize = 0;
  m_scaleFactors[0] = m_scaleFactors[1] = Layer3ScaleFactors();
  m_hybrid.Reset();
  m_synthesis.Reset();
}

int MpegDecoder::DecodeFrame(const uint8_t* frame, size_t size, void* out, bool floatOutput) {
  if (frame == nullptr || size < 4) return kFrameRejected;
  // Parsing starts from a copy: a refused header leaves m_header intact, and a reserved emphasis
  // value keeps the previous one.
  MpegFrameHeader header = m_header;
  if (!header.Parse(MpegFrameHeader::WordAt(frame)) || !header.IsUsableLength()) return kFrameRejected;
  if (m_header.layer >= 0 && header.layer != m_header.layer) Reset();
  if (header.layer != 2) {
    int answer = header.layer == 0 ? m_layer1.Decode(header, frame, size, m_synthesis, out, floatOutput)
                                   : m_layer2.Decode(header, frame, size, m_synthesis, out, floatOutput);
    if (answer >= 0) m_header = header;
    return answer;
  }

  // Side information, bounded by the frame's bytes (zeros past its end).
  size_t sideStart = 4 + (header.crc ? 2 : 0);
  size_t sideLength = static_cast<size_t>(header.SideInfoLength());
  size_t frameLength = static_cast<size_t>(header.FrameLength());
  size_t given = size < frameLength ? size : frameLength;
  BitReader sideReader(frame + sideStart, given > sideStart ? given - sideStart : 0);
  Layer3SideInfo side;
  if (!ReadLayer3SideInfo(header, sideReader, side)) return kFrameRejected;
  m_header = header;
  m_side = side;

  // Reservoir: keep the last 511 bytes of earlier main data (the furthest
  // main_data_begin reaches back), then append this frame's data; bytes cut
  // off by the end of the stream are zero.
  const size_t kKeep = 511;
  // The two ranges can overlap, hence memmove: with 900 bytes held, bytes 389 to 899 move to the
  // front.
  if (m_reservoirSize > kKeep) {
    std::memmove(m_reservoir, m_reservoir + m_reservoirSize - kKeep, kKeep);
    m_reservoirSize = kKeep;
  }
  size_t held = m_reservoirSize;
  size_t dataStart = sideStart + sideLength;
  size_t dataLength = static_cast<size_t>(header.DataLength());
  size_t delivered = given > dataStart ? given - dataStart : 0;
  if (delivered > dataLength) delivered = dataLength;
  // Cannot happen: frames are below 1441 bytes.
  if (held + dataLength > sizeof(m_reservoir)) return kFrameRejected;
  std::memcpy(m_reservoir + held, frame + dataStart, delivered);
  std::memset(m_reservoir + held + delivered, 0, dataLength - delivered);
  m_reservoirSize = held + dataLength;

  size_t begin = static_cast<size_t>(side.mainDataBegin);
  // Tested after the append, so a frame that cannot be decoded itself still supplies main data to
  // later ones.
  if (begin > held) return kFrameReservoirShort;
  if (out == nullptr) return kFrameTaken;

  // With 511 bytes held and a begin of 100, reading starts at byte 411 and runs on into this
  // frame's data.
  size_t start = held - begin;
  BitReader reader(m_reservoir + start, m_reservoirSize - start);
  int granules = header.version == 0 ? 2 : 1;
  int channels = header.channels;
  for (int gr = 0; gr < granules; ++gr) {
    size_t offset = static_cast<size_t>(gr) * 576 * channels * (floatOutput ? 4 : 2);
    DecodeGranule(gr, reader, static_cast<char*>(out) + offset, floatOutput);
  }
  // The bits read must lie inside the bytes that arrived.
  size_t deliveredBits = (begin + delivered) * 8;
  if (reader.Position() > deliveredBits) return kFrameCutOff;
  return granules * 576 * channels;
}

void MpegDecoder::DecodeGranule(int gr, BitReader& reader, void* out, bool floatOutput) {
  const MpegFrameHeader& h = m_header;
  const Layer3BandTable& bands = Layer3Bands(h.version, h.sampleRateIndex);
  int channels = h.channels;
  int count[2] = {0, 0};
  for (int ch = 0; ch < channels; ++ch) {
    const Layer3GranuleInfo& g = m_side.granule[gr][ch];
    // Taken before the scale factors are read, because part23Length covers them as well as the
    // spectrum.
    size_t part2Start = reader.Position();
    ReadLayer3ScaleFactors(h, m_side, gr, ch, reader, m_scaleFactors[ch]);
    count[ch] = Layer3DecodeSpectrum(reader, part2Start + static_cast<size_t>(g.part23Length), g, m_scaleFactors[ch],
                                     bands, m_lines[ch]);
  }
  // Needs both channels' spectra, so it waits for the first loop to finish, and it may change
  // either line count.
  if (channels == 2)
    Layer3Stereo(h, m_side.granule[gr][1], m_scaleFactors[1], bands, m_lines[0], m_lines[1], &count[0], &count[1]);
  for (int ch = 0; ch < channels; ++ch) {
    const Layer3GranuleInfo& g = m_side.granule[gr][ch];
    count[ch] = Layer3Antialias(g, m_lines[ch], count[ch]);
    m_hybrid.Transform(ch, m_lines[ch], count[ch], m_slots[ch], {g.blockType, g.windowSwitching, g.mixedBlock});
  }
  // 18 slots of 32 subbands give the granule's 576 samples per channel.
  m_synthesis.Synthesize(m_slots[0], channels == 2 ? m_slots[1] : nullptr, 18, out, floatOutput);
}
