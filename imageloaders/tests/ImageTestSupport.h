// What the image loader suites share: the framework bound to the test configuration (the toolkit
// supplies regions, the surface library surfaces, rastio the loaders), surfaces and readers made
// through it, files in memory, and pixels read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/TFile.h"
#include "imageloaders/IImageLoader.h"
#include "imageloaders/IPsdImage.h"
#include "surface/ISurface.h"
#include "testsupport/BoundSuite.h"
#include "testsupport/TestSupport.h"
#include "toolkit/IToolkit.h"
#include "zb_test_paths.h"

namespace imagetest {

using Bound = testsupport::BoundSuite;

template <class I>
QorPtr<I> Make(const Guid& clsid, const Guid& iid) {
  void* made = nullptr;
  EXPECT_EQ(0, QorClient::CreateInstance(clsid, iid, &made, nullptr));
  return QorPtr<I>(static_cast<I*>(made));
}

inline QorPtr<ISurface> NewSurface() { return Make<ISurface>(CLSID_SurfaceModule, IID_Surface); }
inline QorPtr<IRegion> NewRegion() { return Make<IRegion>(CLSID_Tovrin, IID_Region); }

// A read-only memory file over bytes the caller keeps.
struct MemoryFile {
  explicit MemoryFile(const std::string& bytes) : data(bytes) {
    // A fixed block of at least one byte: an empty file is still a file.
    if (data.empty()) data.push_back('\0'), empty = true;
    file.OpenMemory(&data[0], empty ? 0 : data.size(), false, nullptr, nullptr);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  std::string data;
  bool empty = false;
  TFile file;
};

struct Image {
  int32_t width = 0, height = 0;
  bool is32 = false;
  std::vector<uint32_t> pixels;  // 32-bit words, or 8-bit values
};

// The surface's clip area, row by row.
inline Image Read(ISurface* s) {
  Image out;
  SurfaceLockInfo lock{};
  if (!s->Lock(&lock, kSurfaceRead)) return out;
  out.width = lock.width;
  out.height = lock.height;
  out.is32 = lock.bitsPerPixel == 32;
  for (int32_t y = 0; y < lock.height; ++y)
    for (int32_t x = 0; x < lock.width; ++x)
      out.pixels.push_back(out.is32 ? static_cast<const uint32_t*>(lock.pixels)[int64_t{y} * lock.pitch + x]
                                    : static_cast<const uint8_t*>(lock.pixels)[int64_t{y} * lock.pitch + x]);
  s->Unlock(&lock, kSurfaceRead);
  return out;
}

}  // namespace imagetest
