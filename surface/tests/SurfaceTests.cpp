// The surface object (storage, locking, clipping, origin, copies) and the module's factory, with the
// framework bound to the test configuration (the toolkit supplies the clip regions).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "framework/IQorFactory.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"
#include "platform/Module.h"
#include "platform/Time.h"
#include "surface/IColorRamps.h"
#include "surface/IProcessorMode.h"
#include "surface/Surface.h"
#include "testsupport/TestSupport.h"
#include "toolkit/IToolkit.h"
#include "zb_test_paths.h"

namespace {

class Bound : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("QOR_LIBRARY_PATH", testsupport::TestLibraryConfig().c_str(), 1);
    setenv("QOR_SHARED_PATH", ZB_QOR_SO, 1);
    ASSERT_TRUE(QorClient::Attach(nullptr, nullptr));
  }
  static void TearDownTestSuite() { QorClient::Detach(); }
};

struct S {
  S() { s->AddRef(); }
  ~S() { s->Release(); }
  Surface* operator->() { return s; }
  Surface* s = new Surface;
};

template <class I>
I* Make(const Guid& iid) {
  void* out = nullptr;
  EXPECT_EQ(kOk, QorClient::CreateInstance(CLSID_SurfaceModule, iid, &out, nullptr));
  return static_cast<I*>(out);
}

}  // namespace

using SurfaceStorage = Bound;
using SurfaceClip = Bound;
using SurfaceLocking = Bound;
using SurfaceModuleTest = Bound;

TEST_F(SurfaceStorage, CreateCases) {
  struct Case {
    const char* name;
    int32_t width, height, pitch;
    bool is8Bit, answer, hasPixels;
    int32_t storedPitch;
  };
  const Case cases[] = {
      {"32-bit", 64, 32, 64, false, true, true, 64},
      {"8-bit with a wider pitch", 10, 4, 16, true, true, true, 16},
      {"negative pitch stored as its size", 8, 8, -8, false, true, true, 8},
      {"zero size: no pixels", 0, 0, 0, false, true, false, 0},
      {"40000 x 40000 is refused", 40000, 40000, 40000, false, false, false, 0},
      {"too many pixels in all", 32768, 32768, 32768, false, false, false, 0},
      {"a pitch below the width is refused", 16, 4, 8, false, false, false, 0},
      {"negative sizes are refused", -1, 4, 4, true, false, false, 0},
  };
  for (const Case& c : cases) {
    S s;
    EXPECT_EQ(c.answer, s->Create(c.width, c.height, c.pitch, c.is8Bit)) << c.name;
    EXPECT_EQ(c.hasPixels, s->HasPixels()) << c.name;
    SurfaceLockInfo info{};
    EXPECT_EQ(c.hasPixels, s->Lock(&info, kSurfaceRead)) << c.name;
    if (c.hasPixels) {
      EXPECT_EQ(c.storedPitch, s->GetPitch()) << c.name;
      EXPECT_EQ(c.width, info.width) << c.name;
      EXPECT_EQ(c.is8Bit ? 8 : 32, info.bitsPerPixel) << c.name;
      s->Unlock(&info, kSurfaceRead);
    }
  }
}

TEST_F(SurfaceStorage, SameCreateKeepsThePixels) {
  S s;
  ASSERT_TRUE(s->CreateSized(8, 8, false));
  SurfaceLockInfo a;
  ASSERT_TRUE(s->Lock(&a, kSurfaceWrite));
  static_cast<uint32_t*>(a.pixels)[9] = 0x12345678;
  s->Unlock(&a, kSurfaceWrite);
  TRect part{0, 0, 4, 4};
  s->PushClipRect(&part, kRegionIntersect, true);
  EXPECT_EQ(1, s->PopClip(0));
  ASSERT_TRUE(s->CreateSized(8, 8, false));  // unchanged: pixels kept, clip stack reset
  EXPECT_EQ(0, s->PopClip(0));
  SurfaceLockInfo b;
  ASSERT_TRUE(s->Lock(&b, kSurfaceRead));
  EXPECT_EQ(a.pixels, b.pixels);
  EXPECT_EQ(0x12345678u, static_cast<uint32_t*>(b.pixels)[9]);
  s->Unlock(&b, kSurfaceRead);
}

TEST_F(SurfaceStorage, AttachedPixelsAreNeverFreed) {
  std::vector<uint32_t> mine(4 * 3, 7);
  {
    S s;
    SurfaceLockInfo info{4, 3, 4, 32, mine.data()};
    ASSERT_TRUE(s->AttachPixels(&info));
    EXPECT_FALSE(s->OwnsPixels());
    SurfaceLockInfo bad{4, 3, 4, 16, mine.data()};
    EXPECT_FALSE(s->AttachPixels(&bad));
    EXPECT_FALSE(s->AttachPixels(nullptr));
    SurfaceLockInfo view;
    ASSERT_TRUE(s->Lock(&view, kSurfaceRead));
    EXPECT_EQ(mine.data(), view.pixels);
    s->Unlock(&view, kSurfaceRead);
    s->Free();
    ASSERT_TRUE(s->AttachPixels(&info));
  }  // destroyed with the pixels attached: under ASan a free of them would be reported
  EXPECT_EQ(7u, mine[11]);
}

TEST_F(SurfaceStorage, CopiesKeepThePixels) {
  std::vector<uint32_t> rows = {1, 2, 3, 4, 5, 6};  // 3 x 2
  S s, copy;
  SurfaceLockInfo info{3, 2, 3, 32, rows.data()};
  s->CreateFromPixels(&info);
  TRect clip{1, 0, 3, 2};
  s->SetClip(&clip);
  copy->CopyFrom(s.s);
  TRect b;
  copy->GetBounds(&b);
  EXPECT_EQ(2, b.right);
  EXPECT_EQ(2, b.bottom);
  SurfaceLockInfo got;
  ASSERT_TRUE(copy->Lock(&got, kSurfaceRead));
  const uint32_t* p = static_cast<const uint32_t*>(got.pixels);
  EXPECT_EQ(2u, p[0]);
  EXPECT_EQ(3u, p[1]);
  EXPECT_EQ(5u, p[got.pitch]);
  copy->Unlock(&got, kSurfaceRead);
  // The presentation handle: a rectangle copied into a caller's buffer, clipped to it.
  std::vector<uint32_t> screen(4 * 4, 0);
  SurfaceLockInfo target{4, 4, 4, 32, screen.data()};
  s->BlitToDC(&target, 2, 3, 3, 2, 0, 0, 0);
  EXPECT_EQ(1u, screen[3 * 4 + 2]);
  EXPECT_EQ(2u, screen[3 * 4 + 3]);
  EXPECT_EQ(0u, screen[2 * 4 + 2]);
  EXPECT_EQ(nullptr, s->GetDeviceContext());
  s->UseDeviceContext(nullptr);
  auto* handle = static_cast<SurfaceLockInfo*>(s->GetDeviceContext());
  ASSERT_NE(nullptr, handle);
  EXPECT_EQ(3, handle->width);
}

TEST_F(SurfaceClip, ClipLockAndOrigin) {
  S s;
  ASSERT_TRUE(s->CreateSized(20, 10, false));
  TRect r{4, 2, 12, 7};
  EXPECT_EQ(0, s->SetClip(&r));
  SurfaceLockInfo info, whole;
  ASSERT_TRUE(s->Lock(&info, kSurfaceRead));
  EXPECT_EQ(8, info.width);
  EXPECT_EQ(5, info.height);
  s->Unlock(&info, kSurfaceRead);
  TRect all{0, 0, 20, 10};
  s->SetClip(&all);
  ASSERT_TRUE(s->Lock(&whole, kSurfaceRead));
  EXPECT_EQ(static_cast<uint32_t*>(whole.pixels) + 2 * 20 + 4, static_cast<uint32_t*>(info.pixels));
  s->Unlock(&whole, kSurfaceRead);
  // A clip beyond the pixels is kept as given, but Lock hands out only what exists.
  TRect beyond{15, 5, 40, 30};
  s->SetClip(&beyond);
  ASSERT_TRUE(s->Lock(&info, kSurfaceRead));
  EXPECT_EQ(5, info.width);
  EXPECT_EQ(5, info.height);
  s->Unlock(&info, kSurfaceRead);
  TRect kept;
  EXPECT_EQ(40, s->GetClip(&kept)->right);
  // The origin moves drawing coordinates against the clip region.
  s->SetClip(&all);
  TPoint origin{5, 5};
  s->SetOrigin(&origin);
  TRect probe{24, 14, 25, 15};  // drawing (24, 14) is clip-relative (19, 9): inside
  EXPECT_TRUE(s->ClipIntersects(&probe, true));
  TPoint more{1, 0};
  s->OffsetOrigin(&more);
  TRect outside{26, 14, 27, 15};  // clip-relative (20, 9): outside
  EXPECT_FALSE(s->ClipIntersects(&outside, false));
}

TEST_F(SurfaceClip, PushAndPop) {
  S s;
  ASSERT_TRUE(s->CreateSized(20, 20, false));
  void* made = nullptr;
  ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_Tovrin, IID_Region, &made, nullptr));
  IRegion* probe = static_cast<IRegion*>(made);
  auto area = [&] {
    s->GetClipRegion(probe);
    return probe->GetArea();
  };
  EXPECT_EQ(400, area());
  TRect half{0, 0, 10, 20}, quarter{0, 0, 10, 10};
  EXPECT_TRUE(s->PushClipRect(&half, kRegionIntersect, true));
  EXPECT_EQ(200, area());
  EXPECT_TRUE(s->PushClipRect(&quarter, kRegionIntersect, true));
  EXPECT_EQ(100, area());
  EXPECT_EQ(2, s->PopClip(0));
  EXPECT_EQ(1, s->PopClip(1));  // the state before the second push
  EXPECT_EQ(200, area());
  EXPECT_TRUE(s->PushClipRect(&quarter, kRegionIntersect, true));
  EXPECT_EQ(0, s->PopClip(5));  // more than the depth: back to the clip area
  EXPECT_EQ(400, area());
  // A region moved by minus the origin; without push the stack is emptied.
  TPoint origin{10, 10};
  s->SetOrigin(&origin);
  probe->SetRect(10, 10, 15, 15);  // drawing coordinates: clip-relative 0..5
  EXPECT_TRUE(s->PushClipRegion(probe, kRegionCopy, false));
  TRect inside{10, 10, 11, 11};
  EXPECT_TRUE(s->ClipIntersects(&inside, true));
  EXPECT_EQ(25, area());
  probe->Release();
}

// The lock scenarios, each with its waits bounded.
TEST_F(SurfaceLocking, Scenarios) {
  S s;
  ASSERT_TRUE(s->CreateSized(4, 4, false));
  SurfaceLockInfo a, b;
  // Re-entry: a reader reads again at once; two nested holds need two unlocks.
  ASSERT_TRUE(s->Lock(&a, kSurfaceRead));
  ASSERT_TRUE(s->Lock(&b, kSurfaceRead));
  std::atomic<int> writerIn{0};
  std::thread writer([&] {
    SurfaceLockInfo w;
    if (s->Lock(&w, kSurfaceWrite)) {
      writerIn = 1;
      platform::SleepMs(50);
      writerIn = 2;
      s->Unlock(&w, kSurfaceWrite);
    }
  });
  platform::SleepMs(40);
  EXPECT_EQ(0, writerIn.load());  // the writer waits for every hold
  // A reader arriving while the writer waits queues behind it.
  std::atomic<int> readerSaw{-1};
  std::thread reader([&] {
    SurfaceLockInfo r;
    if (s->Lock(&r, kSurfaceRead)) {
      readerSaw = writerIn.load();
      s->Unlock(&r, kSurfaceRead);
    }
  });
  platform::SleepMs(40);
  EXPECT_EQ(-1, readerSaw.load());
  s->Unlock(&b, kSurfaceRead);
  platform::SleepMs(20);
  EXPECT_EQ(0, writerIn.load());  // one hold left
  s->Unlock(&a, kSurfaceRead);
  writer.join();
  reader.join();
  EXPECT_EQ(2, readerSaw.load());  // the reader came after the writer had finished
  // The refused upgrade: a reader that wants to write while another thread reads.
  std::atomic<int> stage{0};
  std::thread other([&] {
    SurfaceLockInfo r;
    ASSERT_TRUE(s->Lock(&r, kSurfaceRead));
    stage = 1;
    while (stage != 2) platform::SleepMs(1);
    s->Unlock(&r, kSurfaceRead);
  });
  while (stage != 1) platform::SleepMs(1);
  ASSERT_TRUE(s->Lock(&a, kSurfaceRead));
  EXPECT_FALSE(s->Lock(&b, kSurfaceWrite));
  stage = 2;
  other.join();
  EXPECT_TRUE(s->Lock(&b, kSurfaceWrite));  // the only holder may upgrade
  s->Unlock(&b, kSurfaceWrite);
  s->Unlock(&a, kSurfaceRead);
  SurfaceLockInfo unfilled{};
  s->Unlock(&unfilled, kSurfaceRead);  // an unfilled record releases nothing
}

TEST_F(SurfaceModuleTest, FactoryAndProcessorMode) {
  IColorRamps* r1 = Make<IColorRamps>(IID_ColorRamps);
  IColorRamps* r2 = Make<IColorRamps>(IID_ColorRamps);
  EXPECT_EQ(r1, r2);
  EXPECT_EQ(0xFFFFFFFFu, r1->GetRamp(0xFFFFFFFF, kRampToColour)[255]);
  ISurface* s1 = Make<ISurface>(IID_Surface);
  ISurface* s2 = Make<ISurface>(IID_Surface);
  EXPECT_NE(s1, s2);
  void* face = reinterpret_cast<void*>(1);
  EXPECT_EQ(kErrUnknownType, s1->QueryInterface(IID_Surface, &face, true, nullptr));
  IProcessorMode* mode = Make<IProcessorMode>(IID_ProcessorMode);
  EXPECT_EQ(uint64_t{0xC000000} << 32, mode->GetProcessorMode());  // SSE is always there
  struct Case {
    uint32_t low, high;
    bool accepted;
    uint64_t after;
  };
  const Case cases[] = {{0, 0x8000000, true, uint64_t{0x8000000} << 32},
                        {1, 0, false, uint64_t{0x8000000} << 32},
                        {0, 0x10000000, false, uint64_t{0x8000000} << 32},
                        {0, 0xC000000, true, 0xC00000000000000ull},
                        {0, 0, true, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.accepted, mode->SetProcessorMode(c.low, c.high)) << c.low << " " << c.high;
    EXPECT_EQ(c.after, mode->GetProcessorMode());
  }
  const Guid fonts = {0x4F9C1A15, 0x0B51, 0x4708, {0xB8, 0xB3, 0x17, 0xB4, 0x12, 0xAB, 0x5E, 0x40}};
  void* none = nullptr;
  EXPECT_EQ(kErrUnknownType, QorClient::CreateInstance(CLSID_SurfaceModule, fonts, &none, nullptr));
  for (IQorObject* o : std::vector<IQorObject*>{r1, r2, s1, s2, mode}) o->Release();
}

// The library's exports on their own: another class is refused, attaches and detaches count.
TEST_F(SurfaceModuleTest, Exports) {
  platform::ModuleError error;
  void* lib = platform::LoadModule(ZB_SURFACE_SO, &error);
  ASSERT_NE(nullptr, lib);
  auto attach = reinterpret_cast<int (*)(int)>(platform::FindSymbol(lib, "DLLAttach"));
  auto factory = reinterpret_cast<QOFactoryProc>(platform::FindSymbol(lib, "QOFactory"));
  ASSERT_TRUE(attach && factory);
  IQorFactory* f = nullptr;
  EXPECT_EQ(kErrUnknownType, factory(CLSID_Tovrin, &f));
  EXPECT_EQ(nullptr, f);
  EXPECT_EQ(kOk, factory(CLSID_SurfaceModule, &f));
  ASSERT_NE(nullptr, f);
  f->Release();
  EXPECT_EQ(1, attach(1));
  EXPECT_EQ(1, attach(1));
  EXPECT_EQ(1, attach(-1));
  EXPECT_EQ(1, attach(-1));
  platform::FreeModule(lib);
}
