/*
 * Reads PSD documents into surfaces, caller buffers and regions. Open parses the file front to
 * back (header, colour mode data, resources, layer section) and notes where the merged pixels
 * start; pixels are decoded later, on request. With keepInMemory the pixel data stays in vectors,
 * otherwise reads go back to the image's own file, unless a layer has loaded its block. Layers
 * reach that shared state through a plain pointer to the image, so they live no longer than it,
 * and a new Open destroys them.
 */
#include "imageloaders/PsdImage.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/ErrorSetCodes.h"
#include "framework/foundation/RegionRuns.h"
#include "framework/foundation/TextCompare.h"
#include "imageloaders/PackBits.h"
#include "surface/ISurface.h"

namespace {

// The list macro is expanded with a helper that keeps just the text of each entry, so the texts
// stand in the order of the list.
const char* const kPsdTexts[kPsdErrorCount] = {
#define ZB_PSD_ERROR_TEXT(name, text) text,
    ZB_PSD_ERRORS(ZB_PSD_ERROR_TEXT)
#undef ZB_PSD_ERROR_TEXT
};

// Far below every block of 256 the registry hands out (from -257 down).
constexpr int kUnregisteredPsdBase = -(1 << 24) - 8192;
// One set serves the whole process: each PsdImage registers it when constructed and releases what
// it got when destroyed, while PsdError looks codes up here without needing an image.
ErrorSetCodes g_psdErrors{kPsdErrorSetName, kPsdTexts, kPsdErrorCount, kUnregisteredPsdBase};

constexpr uint32_t kOpenModeForReading = 0xA5;  // read, shared reading, existing file, sequential
constexpr uint16_t kModeGrey = 1, kModeRgb = 3;
// The word in front of the merged image and of each layer channel; another value is refused as
// corrupt.
constexpr uint16_t kCompressionRaw = 0, kCompressionPackBits = 1;

// Values are big-endian and may lie at odd addresses, so they are put together byte by byte: 01 02
// gives 258.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
// Each byte is widened to unsigned before its shift, since a first byte of 128 or more shifted by
// 24 would not fit an int.
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}
// The same 32 bits read as signed: FF FF FF FE gives -2, as rectangles and guides need for
// positions left of or above the origin.
int32_t I32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }

// A bounded walk over a byte range: every take checks what is left first.
class Cursor {
 public:
  Cursor(const uint8_t* data, uint64_t size) : m_data(data), m_size(size) {}
  uint64_t Left() const { return m_size - m_at; }
  uint64_t At() const { return m_at; }
  const uint8_t* Here() const { return m_data + m_at; }
  bool Take(uint64_t n, const uint8_t** out = nullptr) {
    // Comparing with what is left, not m_at + n with the size, cannot overflow and keeps m_at at
    // or below m_size, so Left never wraps. A refused take moves nothing.
    if (n > Left()) return false;
    if (out) *out = m_data + m_at;
    m_at += n;
    return true;
  }
  // Within the class this name hides the free function, which is why the call below is written
  // with a leading ::.
  bool U16(uint16_t* v) {
    const uint8_t* p;
    if (!Take(2, &p)) return false;
    *v = ::U16(p);
    return true;
  }
  bool U32(uint32_t* v) {
    const uint8_t* p;
    if (!Take(4, &p)) return false;
    *v = ::U32(p);
    return true;
  }
  // A Pascal string: a length byte and that many characters.
  bool Pascal(TString<char>* out) {
    const uint8_t* n;
    const uint8_t* text;
    // A length of 3 takes 4 bytes in all, a length of 0 just the one. If the text is cut short the
    // length byte stays taken, so callers give up on false and do not retry.
    if (!Take(1, &n) || !Take(*n, &text)) return false;
    if (out) out->Assign(reinterpret_cast<const char*>(text), *n);
    return true;
  }

 private:
  const uint8_t* m_data;
  uint64_t m_size;
  uint64_t m_at = 0;
};

// Turns a failed allocation into false, which callers report as out of memory, so std::bad_alloc
// does not leave the reader.
bool Resize(std::vector<uint8_t>* v, uint64_t size) {
  try {
    v->resize(static_cast<size_t>(size));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// A short read counts as a failure. Size 0 succeeds without touching the file, because the data
// pointer of an empty vector may be null.
bool ReadExact(TFile& file, void* into, uint64_t size) {
  if (size == 0) return true;
  uint64_t got = 0;
  return file.Read(into, size, &got) && got == size;
}

}  // namespace

int PsdError(PsdErrorIndex index) { return g_psdErrors.Code(index); }

// ---- the reader ----

PsdImage::PsdImage() : m_errors(g_psdErrors.Register()) {}

PsdImage::~PsdImage() {
  Empty();
  if (m_errors) m_errors->Release();
}

// Back to the state before any Open; runs ahead of each Open, after a failed one and on
// destruction. Layer, channel and guide pointers handed out earlier dangle afterwards.
// m_channelDataStart has to be reset too, since it points into m_layerSection.
void PsdImage::Empty() {
  m_file.Close();
  m_channelCount = 0;
  m_rows = m_columns = 0;
  m_depth = m_mode = 0;
  m_extraCount = 0;
  m_colourModeData.clear();
  m_resources.clear();
  m_layerSection.clear();
  m_layers.clear();
  m_extraChannels.clear();
  m_guides.clear();
  m_caption = TString<char>();
  m_resolutionPresent = false;
  m_horizontalResolution = m_verticalResolution = 0;
  m_mergedAlpha = false;
  m_info = PsdImageInfo{};
  m_keepInMemory = false;
  m_channelDataStart = nullptr;
  m_channelDataAvailable = 0;
  m_channelDataOffset = 0;
  m_mergedData.clear();
  m_mergedOffset = 0;
}

int PsdImage::OpenFile(const char* path, bool keepInMemory) {
  TFile file;
  if (!path || !file.Open(path, kOpenModeForReading)) return kErrNotFound;
  return Open(&file, keepInMemory);
}

int PsdImage::Open(TFile* file, bool keepInMemory) {
  if (!file) return kErrInvalidParameter;
  Empty();
  // The image holds its own TFile because, unless the data is kept in memory, layer and merged
  // pixels are read through it long after Open has returned.
  m_file = *file;
  if (!m_file.IsOpen()) {
    Empty();
    return kErrNotFound;
  }
  const int rc = Parse(keepInMemory);
  // A failed parse may have filled in part of the document, so all of it is dropped and the caller
  // never sees half an image.
  if (rc != kOk) Empty();
  return rc;
}

// The steps follow the order of the file: each starts at the position the one before left behind,
// so none can be moved or skipped. ReadHeader must also precede WalkResources, which needs
// m_extraCount.
int PsdImage::Parse(bool keepInMemory) {
  m_keepInMemory = keepInMemory;
  if (m_file.Seek(0, TFile::kFromStart) != 0) return PsdError(kPsdCorrupt);
  int rc = ReadHeader();
  if (rc == kOk) rc = ReadSection(&m_colourModeData);
  if (rc == kOk) rc = ReadSection(&m_resources);
  if (rc == kOk) rc = WalkResources();
  if (rc == kOk) rc = ReadLayerSection(keepInMemory);
  if (rc != kOk) return rc;
  // ReadSection took the whole layer section, whatever the layer parser made of it, so the file
  // now stands at the merged image's compression word.
  m_mergedOffset = static_cast<uint64_t>(m_file.Seek(0, TFile::kFromCurrent));
  if (keepInMemory) {
    const uint64_t left = m_file.BytesLeft();
    if (!Resize(&m_mergedData, left)) return kErrOutOfMemory;
    if (!ReadExact(m_file, m_mergedData.data(), left)) return PsdError(kPsdPrematureEnd);
  }
  // Filled last, once the resources have supplied the caption and resolution. The casts lose
  // nothing, as ReadHeader has capped both sides at 30000.
  m_info = PsdImageInfo{m_caption.Chars(),
                        static_cast<int32_t>(m_columns),
                        static_cast<int32_t>(m_rows),
                        m_horizontalResolution,
                        m_verticalResolution,
                        m_depth,
                        m_mode};
  return kOk;
}

// Signature, version 1, channels, rows, columns, depth and mode. Only 8 bits per channel in grey or
// RGB are read, and a document's sides and area stay within what a surface can hold.
int PsdImage::ReadHeader() {
  uint8_t h[26];
  if (!ReadExact(m_file, h, sizeof h) || std::memcmp(h, "8BPS", 4) != 0 || U16(h + 4) != 1) return PsdError(kPsdCorrupt);
  m_channelCount = U16(h + 12);
  m_rows = U32(h + 14);
  m_columns = U32(h + 18);
  m_depth = U16(h + 22);
  m_mode = U16(h + 24);
  if (m_depth != 8 || (m_mode != kModeGrey && m_mode != kModeRgb)) return PsdError(kPsdCorrupt);
  // The product is taken in 64 bits. A side of zero passes, so later code must cope with empty
  // images.
  if (m_rows > kPsdMaxSide || m_columns > kPsdMaxSide || int64_t{m_rows} * m_columns > kMaxSurfacePixels)
    return PsdError(kPsdCorrupt);
  // The first three channels count as colour planes: 5 channels leave 2 extra ones, 1 channel
  // leaves none.
  m_extraCount = m_channelCount > 3 ? m_channelCount - 3 : 0;
  return kOk;
}

// A length and that many bytes, which the file must hold.
int PsdImage::ReadSection(std::vector<uint8_t>* out) {
  uint8_t n[4];
  if (!ReadExact(m_file, n, 4)) return PsdError(kPsdCorrupt);
  // Zero is a valid length: it leaves the vector empty and reads nothing more.
  const uint64_t length = U32(n);
  if (length > m_file.BytesLeft()) return PsdError(kPsdCorrupt);
  if (!Resize(out, length)) return kErrOutOfMemory;
  return ReadExact(m_file, out->data(), length) ? kOk : PsdError(kPsdCorrupt);
}

// Resources: "8BIM", id, a name padded to an even length, a size and the data padded to an even
// length; the walk must end exactly at the section's end.
int PsdImage::WalkResources() {
  Cursor c(m_resources.data(), m_resources.size());
  while (c.Left() > 0) {
    const uint8_t* signature;
    uint16_t id;
    const uint8_t* nameLength;
    uint32_t size;
    const uint8_t* data;
    if (!c.Take(4, &signature) || std::memcmp(signature, "8BIM", 4) != 0 || !c.U16(&id) || !c.Take(1, &nameLength))
      return PsdError(kPsdCorrupt);
    // Length byte plus name take an even number of bytes: one byte is taken already.
    const uint64_t nameBytes = *nameLength + ((*nameLength + 1) & 1);
    // A name of 3 characters takes 3 bytes here, making 4 with its length byte; one of 4 takes 5,
    // the last being padding; an empty one takes 1.
    if (!c.Take(nameBytes) || !c.U32(&size) || !c.Take(size, &data)) return PsdError(kPsdCorrupt);
    // The stored size leaves out the padding: a size of 5 occupies 6 bytes. Without this step the
    // next signature would be looked for one byte early.
    if ((size & 1) && !c.Take(1)) return PsdError(kPsdCorrupt);
    if (const int rc = Resource(id, data, size); rc != kOk) return rc;
  }
  return kOk;
}

// Called for both resources that describe extra channels, whichever comes first. It only adds what
// is lacking, so the second call keeps what the first one filled in. Without either resource the
// list stays empty, even if m_extraCount is not zero.
void PsdImage::MakeExtraChannels() {
  while (m_extraChannels.size() < static_cast<size_t>(m_extraCount))
    m_extraChannels.push_back(std::make_unique<PsdExtraChannel>());
}

// The cursor covers just this resource's data, so a bad count or length inside it cannot run into
// the next one. Ids without a case are accepted and ignored.
int PsdImage::Resource(uint16_t id, const uint8_t* data, uint64_t size) {
  const int corrupt = PsdError(kPsdCorrupt);
  Cursor c(data, size);
  switch (id) {
    case 1005:  // resolution: two 16.16 values, each followed by its units
      if (size < 16) return corrupt;
      std::memcpy(&m_horizontalResolution, data, 2);
      std::memcpy(&m_verticalResolution, data + 8, 2);
      m_resolutionPresent = true;
      return kOk;
    case 1006:  // alpha channel names
      MakeExtraChannels();
      // Each extra channel needs a name here: fewer names than channels make the file corrupt,
      // while bytes after the last one needed are ignored.
      for (auto& channel : m_extraChannels)
        if (!c.Pascal(&channel->name)) return corrupt;
      return kOk;
    case 1007:  // display information, 14 bytes per extra channel
      MakeExtraChannels();
      for (auto& channel : m_extraChannels) {
        const uint8_t* p;
        if (!c.Take(14, &p)) return corrupt;
        std::memcpy(&channel->colourSpace, p, 2);
        std::memcpy(channel->colour, p + 2, 8);
        std::memcpy(&channel->opacity, p + 10, 2);
        channel->kind = p[12] != 0;
      }
      return kOk;
    case 1008:  // caption
      if (size == 0 || !c.Pascal(&m_caption)) return corrupt;
      return kOk;
    case 1032: {  // grid and guides
      if (size < 16) return corrupt;
      // A first word of zero means the guides are passed over, which is not an error.
      if (U32(data) < 1) return kOk;
      const uint64_t count = U32(data + 12);
      // The size is at least 16 here, so the subtraction cannot wrap. A resource of 40 bytes has
      // room for (40 - 16) / 8 = 3 guides.
      if (count > (size - 16) / 8) return corrupt;
      for (uint64_t i = 0; i < count; ++i) {
        // Eight bytes per guide: a signed position in four, a direction flag in the fifth, and
        // three that are not used.
        const uint8_t* g = data + 16 + i * 8;
        m_guides.push_back(PsdGuide{I32(g), g[4] != 0});
      }
      return kOk;
    }
    default:
      return kOk;
  }
}

// The layer and mask section: the layer info (its length, the count, the records), then the
// layers' channel data, then what the reader ignores.
int PsdImage::ReadLayerSection(bool keepInMemory) {
  if (const int rc = ReadSection(&m_layerSection); rc != kOk) return rc;
  const uint64_t sectionEnd = static_cast<uint64_t>(m_file.Seek(0, TFile::kFromCurrent));
  // A document without layers has an empty section, or a layer info of length zero below; both are
  // valid and leave m_layers empty.
  if (m_layerSection.empty()) return kOk;
  const int corrupt = PsdError(kPsdCorrupt);
  if (m_layerSection.size() < 4) return corrupt;
  const uint64_t infoLength = U32(m_layerSection.data());
  if (infoLength == 0) return kOk;
  // The minimum of 2 matters because ParseLayers reads the layer count without a check of its own.
  if (infoLength > m_layerSection.size() - 4 || infoLength < 2) return corrupt;
  const uint8_t* info = m_layerSection.data() + 4;
  uint64_t recordsEnd = 0;
  if (const int rc = ParseLayers(info, infoLength, &recordsEnd); rc != kOk) return rc;
  // Channel offsets run on across all layers, so one sum of the lengths, held in 64 bits, tells
  // how much channel data the whole document needs.
  uint64_t channelBytes = 0;
  for (auto& layer : m_layers)
    for (const PsdChannelInfo& ch : layer->m_channels) channelBytes += ch.length;
  if (keepInMemory) {
    m_channelDataStart = info + recordsEnd;
    m_channelDataAvailable = infoLength - recordsEnd;
    // The channels lie one after another from offset 0, so if their sum fits, each of them does.
    // Locate relies on this and checks nothing for kept data.
    if (m_channelDataAvailable < channelBytes) return PsdError(kPsdPrematureEnd);
  } else {
    const uint64_t kept = 4 + recordsEnd;
    // The section's start in the file, plus its length word and the records. A section of 600
    // bytes ending at 1000, with records ending at 100, gives 1000 - 600 + 104 = 504. This must
    // come before the resize, as it uses the full size.
    m_channelDataOffset = sectionEnd - m_layerSection.size() + kept;
    // The channel data is dropped here and read from the file when needed; info may dangle from
    // now on.
    m_layerSection.resize(kept);
    m_layerSection.shrink_to_fit();
  }
  return kOk;
}

int PsdImage::ParseLayers(const uint8_t* info, uint64_t size, uint64_t* end) {
  // The sign carries a flag: -3 means three layers and a merged image with alpha. The count is
  // widened to int first, so even -32768 can be negated.
  int count = static_cast<int16_t>(U16(info));
  if (count < 0) {
    count = -count;
    m_mergedAlpha = true;
  }
  // Both run on from layer to layer: at starts behind the count word and steps over each record,
  // while channelOffset adds up channel lengths, as the data of all layers follows the last record
  // in the same order.
  uint64_t at = 2, channelOffset = 0;
  for (int i = 0; i < count; ++i) {
    auto layer = std::make_unique<PsdImageLayer>(this);
    if (const int rc = ParseLayer(info, size, &at, &channelOffset, layer.get()); rc != kOk) return rc;
    m_layers.push_back(std::move(layer));
  }
  *end = at;
  return kOk;
}

// One layer record: rectangle, channels, blend signature and key, opacity, clipping, flags, and the
// extra data (mask, blending ranges, name), which must fit in the layer info.
int PsdImage::ParseLayer(const uint8_t* info, uint64_t size, uint64_t* at, uint64_t* channelOffset,
                         PsdImageLayer* layer) {
  const int corrupt = PsdError(kPsdCorrupt);
  // at has only moved by what earlier cursors could take, so it never exceeds size and the
  // subtraction cannot wrap.
  Cursor c(info + *at, size - *at);
  const uint8_t* r;
  uint16_t channels;
  if (!c.Take(16, &r) || !c.U16(&channels)) return corrupt;
  // The file stores top, left, bottom, right; TRect wants left, top, right, bottom, hence the
  // crossed offsets. The mask rectangle below is turned round in the same way.
  layer->m_rect = TRect{I32(r + 4), I32(r), I32(r + 12), I32(r + 8)};
  // Sides in 64 bits: inverted rectangles are refused, sizes capped.
  const int64_t w = layer->Width(), h = layer->Height();
  // Both sides are capped before they are multiplied, so the product stays small. An empty
  // rectangle passes: layers without pixels are valid.
  if (w < 0 || h < 0 || w > kPsdMaxSide || h > kPsdMaxSide || w * h > kMaxSurfacePixels) return corrupt;
  if (channels == 2) layer->m_flags |= PsdImageLayer::kTwoChannels;
  for (uint16_t i = 0; i < channels; ++i) {
    const uint8_t* p;
    if (!c.Take(6, &p)) return corrupt;
    // Six bytes per channel: a signed id and a length that includes the compression word. Lengths
    // of 100 and 50 get offsets 0 and 100, and the next channel starts at 150.
    PsdChannelInfo ch{static_cast<int16_t>(U16(p)), U32(p + 2), *channelOffset};
    *channelOffset += ch.length;
    if (!layer->m_channels.Append(ch)) return kErrOutOfMemory;
  }
  const uint8_t* blend;
  uint32_t extraLength;
  const uint8_t* extra;
  // The 12 bytes are the signature, the blend key, then one byte each for opacity, clipping and
  // flags, and a last one that is not used.
  if (!c.Take(12, &blend) || std::memcmp(blend, "8BIM", 4) != 0 || !c.U32(&extraLength) ||
      !c.Take(extraLength, &extra))
    return corrupt;
  std::memcpy(layer->m_blendKey, blend + 4, 4);
  // Opacity sits above the five flag bits: 128 is stored as 128 << 5 = 4096, and GetInfo shifts it
  // down again.
  layer->m_flags |= uint32_t{blend[8]} << PsdImageLayer::kOpacityShift;
  if (blend[9]) layer->m_flags |= PsdImageLayer::kClipping;
  if (blend[10]) layer->m_flags |= PsdImageLayer::kFlagsNonZero;

  // A second cursor keeps the mask, ranges and name inside the extra data. What it leaves unread
  // does no harm, since at moves on by the outer cursor, which has already taken the whole block.
  Cursor e(extra, extraLength);
  uint32_t length;
  if (e.Left() >= 4) {  // layer mask data
    e.U32(&length);
    const uint8_t* m;
    if (length != 0) {
      layer->m_flags |= PsdImageLayer::kMaskData;
      // Bytes up to m[17] are read below, so 20 is enough; a longer block is taken whole and its
      // tail ignored.
      if (length < 20 || !e.Take(length, &m)) return corrupt;
      layer->m_mask = PsdLayerMask{I32(m + 4),           I32(m),
                                   I32(m + 12),          I32(m + 8),
                                   m[16],                static_cast<uint8_t>(m[17] & 1),
                                   static_cast<uint8_t>((m[17] >> 1) & 1), static_cast<uint8_t>((m[17] >> 2) & 1)};
    }
  }
  if (e.Left() >= 4) {  // blending ranges: grey, then one pair per channel
    e.U32(&length);
    const uint8_t* b;
    if (length != 0) {
      layer->m_flags |= PsdImageLayer::kBlendingRanges;
      // One pair of 4-byte values for grey and one per channel: a layer with 3 channels needs (3 +
      // 1) * 8 = 32 bytes.
      if (length < (uint64_t{channels} + 1) * 8 || !e.Take(length, &b)) return corrupt;
      layer->m_greySource = I32(b);
      layer->m_greyDestination = I32(b + 4);
      layer->m_channelRanges.assign(2 * (size_t{channels} + 1), 0);
      for (uint16_t i = 0; i < channels; ++i) {
        layer->m_channelRanges[2 * i] = I32(b + 8 + 8 * i);
        layer->m_channelRanges[2 * i + 1] = I32(b + 12 + 8 * i);
      }
    }
  }
  if (e.Left() >= 1 && !e.Pascal(&layer->m_name)) return corrupt;
  *at += c.At();
  return kOk;
}

// The first match in file order wins, so a later layer whose name differs only in case is not
// found. Names are widened first because the comparison takes wide text on its left side.
PsdLayer* PsdImage::FindLayer(const char* name) {
  if (!name) return nullptr;
  for (auto& layer : m_layers) {
    TString<unsigned short> wide;
    wide.AssignA(layer->m_name.Chars(), layer->m_name.Length());
    if (CompareTextWithA(wide, name, TextCase::Ignore) == 0) return layer.get();
  }
  return nullptr;
}

const char* PsdImage::GetChannelName(int32_t index) {
  switch (index) {
    case kPsdUserMask:
      return "Mask";
    case kPsdTransparency:
      return "Transparency";
    case kPsdRed:
      return "Red";
    case kPsdGreen:
      return "Green";
    case kPsdBlue:
      return "Blue";
    default:
      // Index 3 is the first extra channel. The test uses the list's real size, not the header's
      // count, as the list may never have been made.
      if (index >= 3 && static_cast<size_t>(index - 3) < m_extraChannels.size())
        return m_extraChannels[static_cast<size_t>(index - 3)]->name.Chars();
      return nullptr;
  }
}

// The caller's array is emptied and refilled with pointers the image still owns; they are good
// until the next Open or the image's end.
TArray<PsdLayer*>* PsdImage::GetLayers(TArray<PsdLayer*>* out) {
  if (!out) return out;
  out->RemoveAll();
  for (auto& layer : m_layers) out->Append(layer.get());
  return out;
}

TArray<PsdExtraChannel*>* PsdImage::GetExtraChannels(TArray<PsdExtraChannel*>* out) {
  if (!out) return out;
  out->RemoveAll();
  for (auto& channel : m_extraChannels) out->Append(channel.get());
  return out;
}

TArray<PsdGuide*>* PsdImage::GetGuides(TArray<PsdGuide*>* out) {
  if (!out) return out;
  out->RemoveAll();
  // These point into the vector itself, which is stable because only parsing adds guides.
  for (PsdGuide& guide : m_guides) out->Append(&guide);
  return out;
}

int PsdImage::ReadAt(uint64_t position, uint64_t size, std::vector<uint8_t>* out) {
  uint64_t fileSize = 0;
  // The range is tested by subtraction, after position is known to be within the file, so a huge
  // size cannot wrap round and pass.
  if (!m_file.GetSize(&fileSize) || position > fileSize || size > fileSize - position) return PsdError(kPsdPrematureEnd);
  if (m_file.Seek(static_cast<int64_t>(position), TFile::kFromStart) < 0) return PsdError(kPsdPrematureEnd);
  if (!Resize(out, size)) return kErrOutOfMemory;
  return ReadExact(m_file, out->data(), size) ? kOk : PsdError(kPsdPrematureEnd);
}

// The result points into the kept copy or into temporary, so the caller must keep temporary alive
// while it uses data. Without a kept copy each call reads the rest of the file again.
int PsdImage::MergedBytes(std::vector<uint8_t>* temporary, const uint8_t** data, uint64_t* size) {
  if (m_keepInMemory) {
    *data = m_mergedData.data();
    *size = m_mergedData.size();
    return kOk;
  }
  uint64_t fileSize = 0;
  if (!m_file.GetSize(&fileSize) || fileSize < m_mergedOffset) return PsdError(kPsdPrematureEnd);
  if (const int rc = ReadAt(m_mergedOffset, fileSize - m_mergedOffset, temporary); rc != kOk) return rc;
  *data = temporary->data();
  *size = temporary->size();
  return kOk;
}

// The merged image: a compression word, then the planes (raw: W x H bytes each; PackBits: a table of
// a 16-bit count per row of every plane, then the planes' rows one after another).
int PsdImage::ReadMergedChannels(uint8_t* dest, int32_t pitch, int32_t count, const int32_t* ids) {
  if (!dest || !ids || count < 1) return kErrInvalidParameter;
  std::vector<uint8_t> temporary;
  const uint8_t* data = nullptr;
  uint64_t size = 0;
  if (const int rc = MergedBytes(&temporary, &data, &size); rc != kOk) return rc;
  return DecodeMerged(data, size, dest, pitch, count, ids);
}

int PsdImage::DecodeMerged(const uint8_t* data, uint64_t size, uint8_t* dest, int32_t pitch, int32_t count,
                           const int32_t* ids) {
  // Turns the request round, from destination byte to plane: with kColour, plane[kPsdRed] becomes
  // 2 because red is third in the list.
  int plane[3] = {-1, -1, -1};  // the destination byte of each plane, -1 unrequested
  int lastPlane = -1;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t id = ids[i];
    if (id == kPsdFillZero || id == kPsdFillFull) continue;
    // Each plane has a single slot, so asking for the same one twice is refused with the same code
    // as an unknown id.
    if (id < 0 || id > 2 || plane[id] >= 0) return PsdError(kPsdMissingChannel);
    plane[id] = i;
    lastPlane = std::max(lastPlane, static_cast<int>(id));
  }
  const int64_t w = m_columns, h = m_rows, step = count;
  // The pitch counts pixels, not bytes: 100 pixels of 4 bytes make rows 400 bytes apart.
  const int64_t rowStride = int64_t{pitch} * count;
  const int premature = PsdError(kPsdPrematureEnd);
  if (size < 2) return premature;
  const uint16_t compression = U16(data);
  if (compression != kCompressionRaw && compression != kCompressionPackBits) return PsdError(kPsdCorrupt);
  uint64_t at = 2;
  if (compression == kCompressionPackBits) {
    // The row table is stepped over, not used, since decoding a row tells where the next begins.
    // It covers extra channels too: 4 channels of 10 rows take 80 bytes.
    at += uint64_t{m_channelCount} * h * 2;
    if (at > size) return premature;
  }
  // Planes nobody asked for are still walked, with a null row, because the start of a coded plane
  // is only known once those before it have been decoded. Planes after the last requested one are
  // not touched.
  for (int p = 0; p <= lastPlane; ++p) {
    if (p >= m_channelCount) return premature;  // a requested plane the file does not have
    for (int64_t y = 0; y < h; ++y) {
      uint8_t* row = plane[p] >= 0 ? dest + y * rowStride + plane[p] : nullptr;
      if (compression == kCompressionRaw) {
        // at never exceeds size, in either branch, so the difference cannot wrap.
        if (static_cast<uint64_t>(w) > size - at) return premature;
        if (row)
          for (int64_t x = 0; x < w; ++x) row[x * step] = data[at + x];
        at += w;
      } else {
        uint64_t used = 0;
        if (!packbits::DecodeRow(data + at, size - at, row, step, w, &used)) return premature;
        at += used;
      }
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    if (ids[i] != kPsdFillZero && ids[i] != kPsdFillFull) continue;
    const uint8_t fill = ids[i] == kPsdFillFull ? 255 : 0;
    for (int64_t y = 0; y < h; ++y)
      for (int64_t x = 0; x < w; ++x) dest[y * rowStride + x * step + i] = fill;
  }
  return kOk;
}

// A grey document (one channel, or grey with extra channels) gives an 8-bit surface, any other a
// 32-bit one with opaque alpha.
int PsdImage::LoadMergedImage(ISurface* target) {
  if (!target) return kErrInvalidParameter;
  // The first plane holds the grey values in such documents, which is why kGrey asks for red.
  const bool grey = m_channelCount == 1 || m_mode == kModeGrey;
  static const int32_t kGrey[] = {kPsdRed};
  static const int32_t kColour[] = {kPsdBlue, kPsdGreen, kPsdRed, kPsdFillFull};
  std::vector<uint8_t> temporary;
  const uint8_t* data = nullptr;
  uint64_t size = 0;
  if (const int rc = MergedBytes(&temporary, &data, &size); rc != kOk) return rc;
  // The merged data must be able to hold the planes before a surface of the document's size is made:
  // raw planes take W x H bytes each, PackBits rows at least their minimum.
  const uint64_t planes = grey ? 1 : 3, w = m_columns, h = m_rows;
  if (size >= 2) {
    // For 100 x 10 in RGB with 3 channels, raw needs 2 + 3000 = 3002 bytes, PackBits at least 2 +
    // 60 + 3 * 10 * 2 = 122. An unknown compression word takes the second formula and is refused
    // later by DecodeMerged.
    const uint64_t need = U16(data) == kCompressionRaw
                              ? 2 + planes * w * h
                              : 2 + uint64_t{m_channelCount} * h * 2 + planes * h * packbits::MinimumRowBytes(w);
    if (need > size) return PsdError(kPsdPrematureEnd);
  }
  if (!target->Create(static_cast<int32_t>(w), static_cast<int32_t>(h), static_cast<int32_t>(w), grey))
    return PsdError(kPsdSurfaceCreation);
  SurfaceLockInfo lock{};
  if (!target->Lock(&lock, kSurfaceWrite)) return PsdError(kPsdLockFailure);
  uint8_t* pixels = static_cast<uint8_t*>(lock.pixels);
  const int rc = grey ? DecodeMerged(data, size, pixels, lock.pitch, 1, kGrey)
                      : DecodeMerged(data, size, pixels, lock.pitch, 4, kColour);
  // Unlocks after a failed decode as well, so rc is held until then. The target then keeps its new
  // size and whatever rows were decoded.
  target->Unlock(&lock, kSurfaceWrite);
  return rc;
}

// ---- layers ----

IPsdImage* PsdImageLayer::GetOwner() { return m_owner; }

// Refreshes and returns the layer's own record, so a second call overwrites the first result. The
// mask pointer is null when the record held no mask data.
PsdLayerInfo* PsdImageLayer::GetInfo() {
  std::memcpy(m_info.blendKey, m_blendKey, 4);
  m_info.opacity = static_cast<uint8_t>(m_flags >> kOpacityShift);
  m_info.clipping = (m_flags & kClipping) != 0;
  m_info.flagsNonZero = (m_flags & kFlagsNonZero) != 0;
  m_info.mask = (m_flags & kMaskData) ? &m_mask : nullptr;
  m_info.twoChannels = (m_flags & kTwoChannels) != 0;
  return &m_info;
}

// data may point into temporary, so an entry must live as long as its bytes are in use.
struct PsdImageLayer::ChannelBytes {
  const uint8_t* data = nullptr;
  uint64_t size = 0;
  std::vector<uint8_t> temporary;  // read from the file for this call
};

int PsdImageLayer::Locate(int index, ChannelBytes* out) {
  const PsdChannelInfo& ch = m_channels[index];
  out->size = ch.length;
  if (m_owner->m_keepInMemory) {
    // Open checked that every channel lies within the kept data.
    out->data = m_owner->m_channelDataStart + ch.offset;
    return kOk;
  }
  // The loaded block holds this layer's channels alone, packed from zero, so ch.offset, which
  // counts across layers, does not apply. With lengths 100, 50 and 70, channel 2 starts at 150.
  if (m_hasLoaded) {
    uint64_t before = 0;
    for (int i = 0; i < index; ++i) before += m_channels[i].length;
    out->data = m_loaded.data() + before;
    return kOk;
  }
  if (const int rc = m_owner->ReadAt(m_owner->m_channelDataOffset + ch.offset, ch.length, &out->temporary); rc != kOk)
    return rc;
  out->data = out->temporary.data();
  return kOk;
}

// Steps 1 and 2 of a read: every id names a fill or one of the layer's channels, and every selected
// channel's compression and length can be what its rows need (raw: w x h bytes; PackBits: the row
// table and each row's minimum).
int PsdImageLayer::Prepare(int32_t count, const int32_t* ids, std::vector<ChannelBytes>* bytes,
                           std::vector<int>* indexes) {
  // -1 marks an entry without a channel. For fills it stays, and both the loop below and Decode go
  // by it.
  indexes->assign(static_cast<size_t>(count), -1);
  for (int32_t i = 0; i < count; ++i) {
    if (ids[i] == kPsdFillZero || ids[i] == kPsdFillFull) continue;
    for (int c = 0; c < m_channels.Count() && (*indexes)[i] < 0; ++c)
      if (m_channels[c].id == ids[i]) (*indexes)[i] = c;
    if ((*indexes)[i] < 0) return PsdError(kPsdMissingChannel);
  }
  bytes->clear();
  // One entry per requested id, not per channel: an id named three times is located three times,
  // and read from the file as often if nothing is kept.
  bytes->resize(static_cast<size_t>(count));
  const uint64_t w = static_cast<uint64_t>(Width()), h = static_cast<uint64_t>(Height());
  for (int32_t i = 0; i < count; ++i) {
    if ((*indexes)[i] < 0) continue;
    ChannelBytes& b = (*bytes)[i];
    if (const int rc = Locate((*indexes)[i], &b); rc != kOk) return rc;
    if (b.size < 2) return PsdError(kPsdPrematureEnd);
    const uint16_t compression = U16(b.data);
    uint64_t need = 0;
    // A 10 x 4 layer needs 42 bytes raw, or at least 2 * 4 + 2 + 4 * 2 = 18 as PackBits.
    if (compression == kCompressionRaw)
      need = w * h + 2;
    else if (compression == kCompressionPackBits)
      need = 2 * h + 2 + h * packbits::MinimumRowBytes(static_cast<int64_t>(w));
    else
      return PsdError(kPsdCorrupt);
    if (b.size < need) return PsdError(kPsdPrematureEnd);
  }
  return kOk;
}

// Step 3: channel i into byte i of every destination pixel.
int PsdImageLayer::Decode(uint8_t* dest, int32_t pitch, int32_t count, const std::vector<ChannelBytes>& bytes,
                          const std::vector<int>& indexes) {
  const int64_t w = Width(), h = Height(), step = count, rowStride = int64_t{pitch} * count;
  for (int32_t i = 0; i < count; ++i) {
    if (indexes[i] < 0) {
      for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) dest[y * rowStride + x * step + i] = 0;
      continue;
    }
    const ChannelBytes& b = bytes[i];
    // Raw rows are copied without a check, which holds only because Prepare has compared the
    // channel's size with w * h + 2.
    if (U16(b.data) == kCompressionRaw) {
      for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) dest[y * rowStride + x * step + i] = b.data[2 + y * w + x];
      continue;
    }
    // Behind the compression word and the table of 2 bytes per row; Prepare made sure that this
    // lies within the channel.
    uint64_t at = 2 + static_cast<uint64_t>(h) * 2;
    for (int64_t y = 0; y < h; ++y) {
      uint64_t used = 0;
      if (!packbits::DecodeRow(b.data + at, b.size - at, dest + y * rowStride + i, step, w, &used))
        return PsdError(kPsdPrematureEnd);
      at += used;
    }
  }
  return kOk;
}

// Nothing is written to data until all ids have passed Prepare, though a coded row that breaks off
// in Decode leaves the rows before it written.
int PsdImageLayer::ReadChannels(uint8_t* data, int32_t pitch, int32_t count, const int32_t* ids) {
  if (!data || !ids || count < 1) return kErrInvalidParameter;
  std::vector<ChannelBytes> bytes;
  std::vector<int> indexes;
  if (const int rc = Prepare(count, ids, &bytes, &indexes); rc != kOk) return rc;
  return Decode(data, pitch, count, bytes, indexes);
}

int PsdImageLayer::Load(ISurface* target) {
  if (!target) return kErrInvalidParameter;
  int transparency = 0, colours = 0;
  for (const PsdChannelInfo& ch : m_channels) {
    transparency += ch.id == kPsdTransparency;
    colours += ch.id >= kPsdRed && ch.id <= kPsdBlue;
  }
  static const int32_t kGrey[] = {kPsdRed};
  // A grey layer with transparency repeats its one plane in blue, green and red, giving a 32-bit
  // surface.
  static const int32_t kGreyAlpha[] = {kPsdRed, kPsdRed, kPsdRed, kPsdTransparency};
  static const int32_t kColour[] = {kPsdBlue, kPsdGreen, kPsdRed, kPsdTransparency};
  const bool is8Bit = colours == 1 && transparency == 0;
  const int32_t count = is8Bit ? 1 : 4;
  const int32_t* ids = is8Bit ? kGrey : colours == 1 ? kGreyAlpha : kColour;
  // The channels are checked (and found) before a surface of the layer's size is made.
  std::vector<ChannelBytes> bytes;
  std::vector<int> indexes;
  if (const int rc = Prepare(count, ids, &bytes, &indexes); rc != kOk) return rc;
  const int32_t w = static_cast<int32_t>(Width()), h = static_cast<int32_t>(Height());
  if (!target->Create(w, h, w, is8Bit)) return PsdError(kPsdSurfaceCreation);
  SurfaceLockInfo lock{};
  if (!target->Lock(&lock, kSurfaceWrite)) return PsdError(kPsdLockFailure);
  const int rc = Decode(static_cast<uint8_t*>(lock.pixels), lock.pitch, count, bytes, indexes);
  target->Unlock(&lock, kSurfaceWrite);
  return rc;
}

int PsdImageLayer::BuildRegion(IRegion* region, int32_t threshold) {
  if (!region) return kErrInvalidParameter;
  const int64_t w = Width(), h = Height();
  const int32_t ids[] = {kPsdTransparency};
  // The channel is checked before a buffer of the layer's size is made.
  std::vector<ChannelBytes> bytes;
  std::vector<int> indexes;
  if (const int rc = Prepare(1, ids, &bytes, &indexes); rc != kOk) return rc;
  std::vector<uint8_t> alpha;
  if (!Resize(&alpha, static_cast<uint64_t>(w * h))) return kErrOutOfMemory;
  // One byte per pixel and a pitch equal to the width, so rows lie without gaps and the test below
  // can index y * w + x. A threshold of 0 takes in every pixel, one above 255 none.
  if (const int rc = Decode(alpha.data(), static_cast<int32_t>(w), 1, bytes, indexes); rc != kOk) return rc;
  SetRegionFromRuns(region, static_cast<int32_t>(w), static_cast<int32_t>(h), 0, 0,
                    [&](int32_t x, int32_t y) { return alpha[static_cast<size_t>(y * w + x)] >= threshold; });
  return kOk;
}

// Gives 1 when the data was read, 0 when there was nothing to do because it is kept or loaded
// already, else an error code.
int PsdImageLayer::LoadChannelData() {
  if (m_owner->m_keepInMemory || m_hasLoaded) return 0;
  uint64_t total = 0, fileSize = 0;
  for (const PsdChannelInfo& ch : m_channels) total += ch.length;
  // Bounded by the file before anything is allocated: every channel must lie within it.
  if (!m_owner->m_file.GetSize(&fileSize)) return PsdError(kPsdPrematureEnd);
  for (const PsdChannelInfo& ch : m_channels)
    if (m_owner->m_channelDataOffset + ch.offset + ch.length > fileSize) return PsdError(kPsdPrematureEnd);
  // Filled apart and swapped in only when complete, so a failed read leaves the layer reading from
  // the file as before.
  std::vector<uint8_t> block;
  if (!Resize(&block, total)) return kErrOutOfMemory;
  uint64_t at = 0;
  for (const PsdChannelInfo& ch : m_channels) {
    if (m_owner->m_file.Seek(static_cast<int64_t>(m_owner->m_channelDataOffset + ch.offset), TFile::kFromStart) < 0 ||
        !ReadExact(m_owner->m_file, block.data() + at, ch.length))
      return PsdError(kPsdPrematureEnd);
    at += ch.length;
  }
  m_loaded.swap(block);
  m_hasLoaded = true;
  return 1;
}

// Gives 1 if a block was dropped, 0 if there was none. Later reads go back to the file through
// Locate.
int PsdImageLayer::FreeChannelData() {
  if (!m_hasLoaded) return 0;
  m_loaded.clear();
  // clear alone would keep the capacity, so the memory is given up by a separate request.
  m_loaded.shrink_to_fit();
  m_hasLoaded = false;
  return 1;
}
