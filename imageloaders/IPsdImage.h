// IPsdImage: the PSD reader. Skin images are layers of PSD files: the markup engine creates a reader
// by the class ID of the PSD loader, opens a file (from a package's memory block, kept in memory),
// finds layers by name and loads them, with their rectangles, blend keys and opacities, into
// surfaces; the merged image is the document's composite. Files of 8 bits per channel in grey or RGB
// are read, raw or PackBits channel data; anything else in a file is skipped.
//
// Threading: a reader has no lock; one thread uses it at a time. Counting is atomic.
//
// Ownership: a reader starts with the reference its factory hands out; the Release that reaches 0
// destroys it. Layer records, extra channel and guide records, the info records and every name
// pointer handed out belong to the reader and stay valid until the next Open or its end. The reader
// keeps its own copy of the file value, sharing the caller's handle or memory block.
//
// Answers: 0 for success, else a "Basic Errors" code or one of the reader's "PSD Loader" set
// (PsdErrorIndex, in this order: corrupt, premature end, missing channel, surface creation, lock
// failure), whose codes are the registry's: test them by set name and position (ErrorCodeIs).
//
// Slots of IPsdImage after the three IQorObject slots (QueryInterface answers only IID_PsdImage):
//   3 Open(file, keepInMemory)   parses the file: -9 null file, -5 nothing open in it, -3 no memory
//         for the kept data, corrupt (a wrong signature, version other than 1, a depth other than 8,
//         a colour mode other than grey and RGB, a side beyond 30,000 or more pixels than a surface
//         holds, a broken resource or layer record, an inverted layer rectangle) or premature end;
//         a failure leaves the reader empty. keepInMemory keeps everything after the resources in
//         memory, so later loads never touch the file.
//   4 OpenFile(path, keepInMemory)  the file opened for reading (-5 when it cannot be), then Open
//   5 FindLayer(name)             the first layer whose name equals name without regard to case
//   6 GetChannelName(index)       -2 "Mask", -1 "Transparency", 0 "Red", 1 "Green", 2 "Blue", 3 on
//         the extra channels' names from the file; else null
//   7 LoadMergedImage(target)     the composite into a new W x H surface: 8-bit for a one-channel
//         file, else 32-bit with opaque alpha
//   8 ReadMergedChannels(data, pitch, count, ids)  the composite's planes into a caller buffer of
//         count interleaved bytes per pixel, rows pitch pixels apart; ids 0, 1, 2 (each at most
//         once), kPsdFillZero, kPsdFillFull (255 here)
//   9 GetInfo()  10 GetLayers(out)  11 GetExtraChannels(out)  12 GetGuides(out): each list in file
//         order into out, which is answered
//
// PsdLayer operations (no QueryInterface, no count; the reader owns the record), in slot order:
//   0 GetRect (document pixels)  1 GetName (null without one)  2 GetOwner  3 GetChannels
//   4 GetInfo (refreshed on each call)
//   5 Load(target)               the layer into a new surface of its rectangle's size: 8-bit for a
//         lone colour channel, else 32-bit (blue, green, red, transparency; a grey channel into all
//         three colours); an RGB layer without transparency answers missing channel
//   6 ReadChannels(data, pitch, count, ids)  as ReadMergedChannels over the layer's channel ids;
//         both fills write 0 here
//   7 BuildRegion(region, threshold)  the pixels whose transparency is at least threshold, in layer
//         coordinates; 0
//   8 LoadChannelData()          reads the layer's channel data from the file: 0 nothing to do (kept
//         in memory, or loaded), 1 loaded, -3, premature end
//   9 FreeChannelData()          1 when something was freed, else 0
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TArray.h"
#include "framework/foundation/TString.h"
#include "toolkit/IRegion.h"

class ISurface;
class TFile;
class IPsdImage;

// {E2E396FC-F192-4AC8-9EF2-B4CA026D6487}
inline constexpr Guid CLSID_PsdLoader = {0xE2E396FC, 0xF192, 0x4AC8, {0x9E, 0xF2, 0xB4, 0xCA, 0x02, 0x6D, 0x64, 0x87}};
// {692C448F-F1BA-42A7-8B91-22D544BE5A41}
inline constexpr Guid IID_PsdImage = {0x692C448F, 0xF1BA, 0x42A7, {0x8B, 0x91, 0x22, 0xD5, 0x44, 0xBE, 0x5A, 0x41}};

// The "PSD Loader" error set, in position order.
#define ZB_PSD_ERRORS(X)                                                 \
  X(kPsdCorrupt, "data in PSD file corrupt")                             \
  X(kPsdPrematureEnd, "premature end of PSD image data")                 \
  X(kPsdMissingChannel, "channel selected to load does not exist in this layer") \
  X(kPsdSurfaceCreation, "surface creation failed")                      \
  X(kPsdLockFailure, "couldn't lock surface")

enum PsdErrorIndex : int {
#define ZB_PSD_ERROR_INDEX(name, text) name,
  ZB_PSD_ERRORS(ZB_PSD_ERROR_INDEX)
#undef ZB_PSD_ERROR_INDEX
      kPsdErrorCount
};
inline constexpr const char* kPsdErrorSetName = "PSD Loader";

// Channel ids of the file, and the selectors that fill a byte instead.
enum PsdChannelId : int {
  kPsdUserMask = -2,
  kPsdTransparency = -1,
  kPsdRed = 0,
  kPsdGreen = 1,
  kPsdBlue = 2,
  kPsdFillZero = -3,
  kPsdFillFull = -4,  // 255 in the merged image, 0 in a layer
};

struct PsdImageInfo {
  const char* caption;  // the caption resource's text (the reader's)
  int32_t width;        // columns
  int32_t height;       // rows
  // The first two bytes of each 16.16 resolution value, as stored (big-endian, not converted); 0
  // without the resolution resource.
  uint16_t horizontalResolution;
  uint16_t verticalResolution;
  int32_t depth;
  int32_t colourMode;
};

struct PsdChannelInfo {
  int16_t id;
  uint32_t length;  // bytes in the file, the compression word included
  uint64_t offset;  // from the start of all layers' channel data
};

struct PsdLayerMask {
  int32_t left, top, right, bottom;
  uint8_t defaultColour;
  uint8_t relative;  // position relative to the layer
  uint8_t disabled;
  uint8_t invert;  // invert when blending
};

struct PsdLayerInfo {
  char blendKey[4];  // as stored: "norm" reads as those four characters
  uint8_t opacity;
  uint8_t clipping;        // 0/1
  uint8_t flagsNonZero;    // 0/1
  PsdLayerMask* mask;      // null without mask data
  uint8_t twoChannels;     // 0/1
};

struct PsdExtraChannel {
  TString<char> name;
  // Kept in the file's byte order.
  uint16_t colourSpace;
  uint16_t colour[4];
  uint16_t opacity;
  uint8_t kind;  // 0/1
};

struct PsdGuide {
  int32_t location;   // in the file's unit
  int32_t direction;  // 0/1
};

class PsdLayer {
 public:
  virtual TRect* GetRect() = 0;
  virtual const char* GetName() = 0;
  virtual IPsdImage* GetOwner() = 0;
  virtual TArray<PsdChannelInfo>* GetChannels() = 0;
  virtual PsdLayerInfo* GetInfo() = 0;
  virtual int Load(ISurface* target) = 0;
  virtual int ReadChannels(uint8_t* data, int32_t pitch, int32_t count, const int32_t* ids) = 0;
  virtual int BuildRegion(IRegion* region, int32_t threshold) = 0;
  virtual int LoadChannelData() = 0;
  virtual int FreeChannelData() = 0;

 protected:
  ~PsdLayer() = default;
};

class IPsdImage : public IQorObject {
 public:
  virtual int Open(TFile* file, bool keepInMemory) = 0;
  virtual int OpenFile(const char* path, bool keepInMemory) = 0;
  virtual PsdLayer* FindLayer(const char* name) = 0;
  virtual const char* GetChannelName(int32_t index) = 0;
  virtual int LoadMergedImage(ISurface* target) = 0;
  virtual int ReadMergedChannels(uint8_t* data, int32_t pitch, int32_t count, const int32_t* ids) = 0;
  virtual PsdImageInfo* GetInfo() = 0;
  virtual TArray<PsdLayer*>* GetLayers(TArray<PsdLayer*>* out) = 0;
  virtual TArray<PsdExtraChannel*>* GetExtraChannels(TArray<PsdExtraChannel*>* out) = 0;
  virtual TArray<PsdGuide*>* GetGuides(TArray<PsdGuide*>* out) = 0;

 protected:
  ~IPsdImage() = default;
};
