#pragma once
// WaveConverter: the stored sample formats of wave files and their conversion to PCM. A stored format
// is described by the fields of a "fmt " chunk (WaveFormat, read field by field from the chunk's little
// -endian bytes); the layer says whether it knows the format, which PCM format it makes of it, and
// converts blocks of stored bytes into that PCM.
//
// Formats converted: integer PCM of 8, 16, 24 and 32 bits (unchanged), 32-bit IEEE float (to 16-bit
// PCM), A-law and mu-law (to 16-bit PCM), IMA ADPCM and Microsoft ADPCM (to 16-bit PCM), and the
// extensible form of PCM and float. Every other format is refused.
//
// Threading: the functions are pure; a converter belongs to one thread at a time.
//
// Blocks: stored bytes come in blocks of blockAlign bytes (a frame of PCM, a compressed block of
// ADPCM). A conversion takes whole blocks only, as many as the source holds and the output has room
// for, except that the last conversion of a stream (kWaveConvertEnd) also takes the incomplete block
// at its end: ADPCM decodes the samples its bytes hold, PCM drops the incomplete frame.

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

enum WaveFormatTag : uint16_t {
  kWaveFormatPcm = 0x0001,
  kWaveFormatMsAdpcm = 0x0002,
  kWaveFormatIeeeFloat = 0x0003,
  kWaveFormatALaw = 0x0006,
  kWaveFormatMuLaw = 0x0007,
  kWaveFormatImaAdpcm = 0x0011,
  kWaveFormatExtensible = 0xFFFE,
};

// The size of the fixed fields (the "fmt " body of plain PCM), and with the extra-size field.
constexpr size_t kWaveFormatBaseBytes = 16;
constexpr size_t kWaveFormatExBytes = 18;

struct WaveFormat {
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  uint16_t extraSize = 0;      // 0 for a 16-byte body
  std::vector<uint8_t> extra;  // the extraSize bytes after the fixed fields
};

// Reads the fields from a "fmt " body of size bytes. False when the body is shorter than 16 bytes, or
// its extra size claims more bytes than it holds.
bool ReadWaveFormat(const uint8_t* body, size_t size, WaveFormat* out);

// Whether the format is one this layer converts, with consistent fields (channels, rate, byte rate and
// block alignment not zero; sample width and block alignment as the format requires; the extra fields
// an ADPCM or extensible format needs present).
bool WaveFormatIsKnown(const WaveFormat& format);
// Whether the tag names a format this layer converts.
bool WaveFormatTagIsKnown(uint16_t tag);
// The PCM format a known stored format converts to (tag 1, no extra bytes); false for any other.
bool SuggestPcmFormat(const WaveFormat& stored, WaveFormat* pcm);

enum WaveConvertFlags : uint32_t {
  kWaveConvertBlockAlign = 0x04,  // whole blocks (every conversion of this layer does so)
  kWaveConvertStart = 0x10,       // the first conversion after an open or a jump
  kWaveConvertEnd = 0x20,         // the last conversion: the incomplete block at the end is taken too
};

class WaveConverter {
 public:
  // A converter from a known stored format to the PCM format SuggestPcmFormat gives for it; null for
  // any other pair.
  static std::unique_ptr<WaveConverter> Open(const WaveFormat& from, const WaveFormat& to);
  virtual ~WaveConverter() = default;

  // The source bytes (whole blocks, at least one) whose output fits in outputBytes; one block when
  // even one block's output does not fit.
  uint32_t SourceSizeFor(uint32_t outputBytes) const;
  // The most output that sourceBytes of whole and incomplete blocks make.
  uint32_t OutputSizeFor(uint32_t sourceBytes) const;
  uint32_t SourceBlockBytes() const { return m_sourceBlock; }

  // Converts from source into output (flags: WaveConvertFlags). *used: source bytes taken; *made:
  // output bytes written. False (nothing taken) for null buffers with non-zero sizes.
  bool Convert(const uint8_t* source, uint32_t sourceBytes, uint8_t* output, uint32_t outputBytes, uint32_t flags,
               uint32_t* used, uint32_t* made);

 protected:
  WaveConverter(uint32_t sourceBlock, uint32_t outputBlock) : m_sourceBlock(sourceBlock), m_outputBlock(outputBlock) {}
  // count whole blocks: count × m_outputBlock bytes made.
  virtual void ConvertBlocks(const uint8_t* blocks, uint32_t count, uint8_t* output) = 0;
  // The output an incomplete block of bytes (< m_sourceBlock) makes, and making it.
  virtual uint32_t PartialOutput(uint32_t bytes) const = 0;
  virtual void ConvertPartial(const uint8_t* block, uint32_t bytes, uint8_t* output) = 0;

  const uint32_t m_sourceBlock;
  const uint32_t m_outputBlock;
};

}  // namespace platform
