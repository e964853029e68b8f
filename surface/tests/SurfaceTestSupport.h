// What the surface suites share: the framework bound to the test configuration (the toolkit
// supplies the clip regions), a counted surface of the core with pixel access for checks, and a
// checksum of pixels for the golden values.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/foundation/QorClient.h"
#include "platform/art/LibArt.h"
#include "surface/Surface.h"
#include "testsupport/BoundSuite.h"
#include "testsupport/TestSupport.h"
#include "zb_test_paths.h"

namespace surfacetest {

// Also binds the coverage library, as the library's first attach does (a suite before may have
// left it unbound).
class Bound : public testsupport::BoundSuite {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(testsupport::BindTestConfiguration());
    platform::libart::Bind(platform::libart::kSoname);
  }
};

// A surface of the core holding one reference for the test.
struct S {
  S() { s->AddRef(); }
  S(int32_t width, int32_t height, bool is8Bit, uint32_t fill) : S() {
    EXPECT_TRUE(s->CreateSized(width, height, is8Bit));
    FillAll(fill);
  }
  ~S() { s->Release(); }
  S(const S&) = delete;
  S& operator=(const S&) = delete;
  Surface* operator->() { return s; }
  Surface* get() { return s; }

  // Pixel (x, y) of the stored image, whatever the clip.
  uint32_t At(int32_t x, int32_t y) const {
    const uint8_t* p = static_cast<const uint8_t*>(Base());
    return Is8() ? p[y * s->GetPitch() + x] : reinterpret_cast<const uint32_t*>(p)[y * s->GetPitch() + x];
  }
  void Put(int32_t x, int32_t y, uint32_t v) {
    uint8_t* p = static_cast<uint8_t*>(Base());
    if (Is8())
      p[y * s->GetPitch() + x] = static_cast<uint8_t>(v);
    else
      reinterpret_cast<uint32_t*>(p)[y * s->GetPitch() + x] = v;
  }
  void FillAll(uint32_t v) {
    TRect b;
    s->GetBounds(&b);
    for (int32_t y = 0; y < b.bottom; ++y)
      for (int32_t x = 0; x < b.right; ++x) Put(x, y, v);
  }
  // Every pixel of the stored image, row by row.
  std::vector<uint32_t> Pixels() const {
    TRect b;
    s->GetBounds(&b);
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < b.bottom; ++y)
      for (int32_t x = 0; x < b.right; ++x) out.push_back(At(x, y));
    return out;
  }
  uint32_t Checksum() const {
    uint32_t c = testsupport::kChecksumStart;
    for (uint32_t v : Pixels()) c = testsupport::MixChecksum(c, v);
    return c;
  }
  // How many pixels differ from v.
  int CountNot(uint32_t v) const {
    int n = 0;
    for (uint32_t p : Pixels()) n += p != v;
    return n;
  }

  Surface* s = new Surface;

 private:
  bool Is8() const { return !s->Is32Bit(); }
  // The stored image's first pixel: the lock pointer of the clip area taken back to (0, 0) (tests
  // read and write between drawing calls, on one thread).
  void* Base() const {
    TRect b, clip;
    s->GetBounds(&b);
    s->GetClip(&clip);
    SurfaceLockInfo info{};
    if (!s->Lock(&info, kSurfaceRead)) return nullptr;
    s->Unlock(&info, kSurfaceRead);
    const int64_t left = std::max(clip.left, b.left), top = std::max(clip.top, b.top);
    const bool empty = info.width == 0 || info.height == 0;
    const int64_t back = empty ? 0 : (top * s->GetPitch() + left) * (Is8() ? 1 : 4);
    return static_cast<uint8_t*>(info.pixels) - back;
  }
};

}  // namespace surfacetest
