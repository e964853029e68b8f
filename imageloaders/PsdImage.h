// PsdImage: the PSD reader behind IPsdImage (see imageloaders/IPsdImage.h), and its layer records.
//
// Every size read from a file is bounded by the data that is really there before anything is
// allocated or indexed, and computed in 64 bits: a section's length by the bytes left in the file, a
// resource by its section, a layer record by the layer info, a channel by the channel data; sides
// are capped at kPsdMaxSide and areas at the surface's maximum, so a crafted file can neither
// overflow a buffer nor make one larger than its data can fill.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/IErrorStrings.h"
#include "framework/foundation/QorObject.h"
#include "framework/foundation/TFile.h"
#include "imageloaders/IPsdImage.h"

// The largest side of a document or a layer.
constexpr int64_t kPsdMaxSide = 30000;

// The code of a position of the "PSD Loader" set in this process.
int PsdError(PsdErrorIndex index);

class PsdImage;

class PsdImageLayer final : public PsdLayer {
 public:
  explicit PsdImageLayer(PsdImage* owner) : m_owner(owner) {}

  TRect* GetRect() override { return &m_rect; }
  const char* GetName() override { return m_name.IsEmpty() ? nullptr : m_name.Chars(); }
  IPsdImage* GetOwner() override;
  TArray<PsdChannelInfo>* GetChannels() override { return &m_channels; }
  PsdLayerInfo* GetInfo() override;
  int Load(ISurface* target) override;
  int ReadChannels(uint8_t* data, int32_t pitch, int32_t count, const int32_t* ids) override;
  int BuildRegion(IRegion* region, int32_t threshold) override;
  int LoadChannelData() override;
  int FreeChannelData() override;

 private:
  friend class PsdImage;
  // Bits of the packed flag word.
  static constexpr uint32_t kClipping = 1u << 0, kFlagsNonZero = 1u << 1, kMaskData = 1u << 2,
                            kBlendingRanges = 1u << 3, kTwoChannels = 1u << 4;
  static constexpr int kOpacityShift = 5;

  struct ChannelBytes;
  int64_t Width() const { return int64_t{m_rect.right} - m_rect.left; }
  int64_t Height() const { return int64_t{m_rect.bottom} - m_rect.top; }
  // The bytes of channel i (its compression word first), wherever they are kept.
  int Locate(int index, ChannelBytes* out);
  // Checks the compression and length of the selected channels and finds their bytes.
  int Prepare(int32_t count, const int32_t* ids, std::vector<ChannelBytes>* out, std::vector<int>* indexes);
  int Decode(uint8_t* data, int32_t pitch, int32_t count, const std::vector<ChannelBytes>& bytes,
             const std::vector<int>& indexes);

  PsdImage* m_owner;
  TRect m_rect{0, 0, 0, 0};
  TString<char> m_name;
  TArray<PsdChannelInfo> m_channels;
  char m_blendKey[4] = {0, 0, 0, 0};
  uint32_t m_flags = 0;
  PsdLayerMask m_mask{};
  int32_t m_greySource = 0, m_greyDestination = 0;
  std::vector<int32_t> m_channelRanges;  // source, destination per channel
  PsdLayerInfo m_info{};
  std::vector<uint8_t> m_loaded;  // LoadChannelData's copy
  bool m_hasLoaded = false;
};

class PsdImage final : public QorObject<PsdImage, IPsdImage> {
 public:
  static constexpr Face kFaces[] = {Face::Of<IPsdImage>(IID_PsdImage)};

  PsdImage();
  ~PsdImage();

  int Open(TFile* file, bool keepInMemory) override;
  int OpenFile(const char* path, bool keepInMemory) override;
  PsdLayer* FindLayer(const char* name) override;
  const char* GetChannelName(int32_t index) override;
  int LoadMergedImage(ISurface* target) override;
  int ReadMergedChannels(uint8_t* data, int32_t pitch, int32_t count, const int32_t* ids) override;
  PsdImageInfo* GetInfo() override { return &m_info; }
  TArray<PsdLayer*>* GetLayers(TArray<PsdLayer*>* out) override;
  TArray<PsdExtraChannel*>* GetExtraChannels(TArray<PsdExtraChannel*>* out) override;
  TArray<PsdGuide*>* GetGuides(TArray<PsdGuide*>* out) override;

  bool MergedAlpha() const { return m_mergedAlpha; }
  const char* Caption() const { return m_caption.Chars(); }

 private:
  friend class PsdImageLayer;
  class Reader;

  void Empty();
  int Parse(bool keepInMemory);
  int ReadHeader();
  int ReadSection(std::vector<uint8_t>* out);
  int WalkResources();
  int Resource(uint16_t id, const uint8_t* data, uint64_t size);
  int ReadLayerSection(bool keepInMemory);
  int ParseLayers(const uint8_t* info, uint64_t size, uint64_t* end);
  int ParseLayer(const uint8_t* info, uint64_t size, uint64_t* at, uint64_t* channelOffset, PsdImageLayer* layer);
  void MakeExtraChannels();
  // The merged image's bytes: the kept copy, or everything after its offset read into temporary.
  int MergedBytes(std::vector<uint8_t>* temporary, const uint8_t** data, uint64_t* size);
  int DecodeMerged(const uint8_t* data, uint64_t size, uint8_t* dest, int32_t pitch, int32_t count,
                   const int32_t* ids);
  // Reads size bytes at a file position into out (premature end when the file has fewer).
  int ReadAt(uint64_t position, uint64_t size, std::vector<uint8_t>* out);

  IErrorStrings* m_errors = nullptr;
  TFile m_file;
  // The header as read.
  uint16_t m_channelCount = 0;
  uint32_t m_rows = 0, m_columns = 0;
  uint16_t m_depth = 0, m_mode = 0;
  int m_extraCount = 0;
  std::vector<uint8_t> m_colourModeData, m_resources, m_layerSection;
  std::vector<std::unique_ptr<PsdImageLayer>> m_layers;
  std::vector<std::unique_ptr<PsdExtraChannel>> m_extraChannels;
  std::vector<PsdGuide> m_guides;
  TString<char> m_caption;
  bool m_resolutionPresent = false;
  uint16_t m_horizontalResolution = 0, m_verticalResolution = 0;
  bool m_mergedAlpha = false;
  PsdImageInfo m_info{};
  bool m_keepInMemory = false;
  const uint8_t* m_channelDataStart = nullptr;  // inside m_layerSection when kept
  uint64_t m_channelDataAvailable = 0;          // kept bytes from there to the layer info's end
  uint64_t m_channelDataOffset = 0;             // file position of the channel data
  std::vector<uint8_t> m_mergedData;
  uint64_t m_mergedOffset = 0;
};
