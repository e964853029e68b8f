// The surface object (storage, locking, clipping, origin, copies) and the module's factory, with the
// framework bound to the test configuration (the toolkit supplies the clip regions).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "framework/IQorFactory.h"
#include "framework/IQorLibrary.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"
#include "platform/Module.h"
#include "platform/Time.h"
#include "platform/art/LibArt.h"
#include "surface/IColorRamps.h"
#include "surface/IFontManager.h"
#include "surface/IImageFont.h"
#include "surface/IProcessorMode.h"
#include "surface/ISystemFontRenderer.h"
#include "surface/Surface.h"
#include "surface/SurfaceLibrary.h"
#include "surface/kernels/LookupTables.h"
#include "surface/tests/SurfaceTestSupport.h"
#include "testsupport/Bounded.h"
#include "testsupport/TestSupport.h"
#include "toolkit/IToolkit.h"
#include "zb_test_paths.h"

namespace {

using surfacetest::Bound;
using surfacetest::S;

template <class I>
I* Make(const Guid& iid) {
  void* out = nullptr;
  EXPECT_EQ(kOk, QorClient::CreateInstance(CLSID_SurfaceModule, iid, &out, nullptr));
  return static_cast<I*>(out);
}

}  // namespace

using testsupport::FinishOrAbort;
using testsupport::WaitUntil;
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
  // A copy onto itself changes nothing (it would free what it reads).
  copy->CopyFrom(copy.s);
  ASSERT_TRUE(copy->Lock(&got, kSurfaceRead));
  EXPECT_EQ(5u, static_cast<const uint32_t*>(got.pixels)[got.pitch]);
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

// The lock scenarios through Lock and Unlock, each wait bounded: re-entry, a writer that waits for
// every hold (two nested holds need two unlocks), a reader that queues behind the waiting writer,
// and the refused upgrade.
TEST_F(SurfaceLocking, Scenarios) {
  S s;
  ASSERT_TRUE(s->CreateSized(4, 4, false));
  SurfaceLockInfo a, b;
  ASSERT_TRUE(s->Lock(&a, kSurfaceRead));
  ASSERT_TRUE(s->Lock(&b, kSurfaceRead));  // a reader reads again at once
  std::atomic<int> writerIn{0};
  auto writer = std::async(std::launch::async, [&] {
    SurfaceLockInfo w;
    if (!s->Lock(&w, kSurfaceWrite)) return;
    writerIn = 1;
    platform::SleepMs(20);
    writerIn = 2;
    s->Unlock(&w, kSurfaceWrite);
  });
  ASSERT_TRUE(WaitUntil([&] { return s->LockWaitingCount() == 1; }));
  std::atomic<int> readerSaw{-1};
  auto reader = std::async(std::launch::async, [&] {
    SurfaceLockInfo r;
    if (!s->Lock(&r, kSurfaceRead)) return;
    readerSaw = writerIn.load();
    s->Unlock(&r, kSurfaceRead);
  });
  ASSERT_TRUE(WaitUntil([&] { return s->LockWaitingCount() == 2; }));  // behind the writer
  s->Unlock(&b, kSurfaceRead);
  platform::SleepMs(20);
  EXPECT_EQ(0, writerIn.load());  // one hold left
  EXPECT_EQ(2, s->LockWaitingCount());
  s->Unlock(&a, kSurfaceRead);
  FinishOrAbort(writer, "the writer");
  FinishOrAbort(reader, "the reader");
  EXPECT_EQ(2, readerSaw.load());  // the reader came in after the writer had finished

  // The refused upgrade: a reader that wants to write while another thread reads.
  std::promise<void> release;
  std::atomic<bool> reading{false};
  auto other = std::async(std::launch::async, [&] {
    SurfaceLockInfo r;
    if (!s->Lock(&r, kSurfaceRead)) return;
    reading = true;
    release.get_future().wait();
    s->Unlock(&r, kSurfaceRead);
  });
  ASSERT_TRUE(WaitUntil([&] { return reading.load(); }));
  ASSERT_TRUE(s->Lock(&a, kSurfaceRead));
  EXPECT_FALSE(s->Lock(&b, kSurfaceWrite));
  release.set_value();
  FinishOrAbort(other, "the other reader");
  EXPECT_TRUE(s->Lock(&b, kSurfaceWrite));  // the only holder may upgrade
  s->Unlock(&b, kSurfaceWrite);
  s->Unlock(&a, kSurfaceRead);
  SurfaceLockInfo unfilled{};
  s->Unlock(&unfilled, kSurfaceRead);  // an unfilled record releases nothing
  std::atomic<bool> writable{false};
  auto check = std::async(std::launch::async, [&] {
    SurfaceLockInfo w;
    writable = s->Lock(&w, kSurfaceWrite);
    if (writable) s->Unlock(&w, kSurfaceWrite);
  });
  FinishOrAbort(check, "a writer after every hold was given back");
  EXPECT_TRUE(writable);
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
  // The font manager is the library's one; fonts are new per request.
  IFontManager* m1 = Make<IFontManager>(IID_FontManager);
  IFontManager* m2 = Make<IFontManager>(IID_FontManager);
  EXPECT_EQ(m1, m2);
  IImageFont* f1 = Make<IImageFont>(IID_ImageFont);
  IImageFont* f2 = Make<IImageFont>(IID_ImageFont);
  EXPECT_NE(f1, f2);
  ISystemFontRenderer* t1 = Make<ISystemFontRenderer>(IID_SystemFontRenderer);
  ISystemFontRenderer* t2 = Make<ISystemFontRenderer>(IID_SystemFontRenderer);
  EXPECT_NE(t1, t2);
  EXPECT_EQ(kErrUnknownType, f1->QueryInterface(IID_ImageFont, &face, true, nullptr));
  EXPECT_EQ(kErrUnknownType, t1->QueryInterface(IID_SystemFontRenderer, &face, true, nullptr));
  for (IQorObject* o : std::vector<IQorObject*>{r1, r2, s1, s2, mode, m1, m2, f1, f2, t1, t2}) o->Release();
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

namespace {

// An image loader of the category, served by a factory registered in memory: the library's first
// attach makes it, its last detach releases it.
struct CountedLoader : IImageLoader {
  int QueryInterface(const Guid&, void** out, bool, void*) override {
    if (out) *out = nullptr;
    return kErrUnknownType;
  }
  int AddRef() override { return ++refs; }
  int Release() override {
    int left = --refs;
    if (left == 0) ++released;
    return left;
  }
  bool Load(ISurface*, TFile*, const char*) override { return false; }
  std::atomic<int> refs{0};
  static inline std::atomic<int> released{0};
};

struct LoaderFactory : IQorFactory {
  int QueryInterface(const Guid&, void** out, bool, void*) override {
    if (out) *out = nullptr;
    return kErrUnknownType;
  }
  int AddRef() override { return 2; }
  int Release() override { return 1; }
  int CreateInstance(const Guid& iid, void** out, IQorObject*) override {
    *out = nullptr;
    if (iid != IID_ImageLoader) return kErrUnknownType;
    loader.AddRef();
    *out = &loader;
    ++made;
    return kOk;
  }
  CountedLoader loader;
  int made = 0;
};

// {0E1F3A52-77C4-4B1D-9D6E-2B8C4F1A6D01}
constexpr Guid kLoaderClass = {0x0E1F3A52, 0x77C4, 0x4B1D, {0x9D, 0x6E, 0x2B, 0x8C, 0x4F, 0x1A, 0x6D, 0x01}};
// {0E1F3A52-77C4-4B1D-9D6E-2B8C4F1A6D02}: listed in the category, but no class answers it
constexpr Guid kMissingLoaderClass = {0x0E1F3A52, 0x77C4, 0x4B1D, {0x9D, 0x6E, 0x2B, 0x8C, 0x4F, 0x1A, 0x6D, 0x02}};

}  // namespace

// The library's own attach in this process: however often it attaches, the tables are built once;
// the first attach makes the category's loaders (one that cannot be made is left out) and binds the
// coverage library's four functions; the last detach releases the loaders and the binding.
TEST(SurfaceLibrary, FirstAttachSetsUpLastDetachTearsDown) {
  setenv("QOR_LIBRARY_PATH", testsupport::TestLibraryConfig().c_str(), 1);
  setenv("QOR_SHARED_PATH", ZB_QOR_SO, 1);
  ASSERT_TRUE(QorClient::Attach(nullptr, nullptr));
  static LoaderFactory factory;
  IQorLibrary* library = nullptr;
  IQorRegistrar* registrar = nullptr;
  ASSERT_TRUE(QorClient::GetLibrary(&library));
  ASSERT_TRUE(QorClient::GetRegistrar(&registrar));
  registrar->SetPersistent(false);  // in memory only: the test's configuration file stays as it is
  ASSERT_EQ(kOk, library->RegisterFactory(kLoaderClass, &factory));
  ASSERT_EQ(kOk, registrar->AddAnalog(true, CATID_ImageLoaders, kMissingLoaderClass, "missing"));
  ASSERT_EQ(kOk, registrar->AddAnalog(true, CATID_ImageLoaders, kLoaderClass, "counted"));
  registrar->Release();
  library->Release();

  EXPECT_EQ(1, SurfaceLibraryAttach(1));  // the first: the framework is bound already
  EXPECT_EQ(1, SurfaceLibraryAttach(1));
  EXPECT_EQ(1, factory.made);
  EXPECT_EQ(1, ImageLoaderCount());
  EXPECT_EQ(1, factory.loader.refs.load());
  platform::libart::Functions art = platform::libart::Get();
  EXPECT_TRUE(art.svpRenderAa && art.svpFromVpath && art.svpFree && art.svpVpathStroke);
  EXPECT_EQ(1, SurfaceLibraryAttach(-1));
  EXPECT_EQ(1, ImageLoaderCount());  // not the last detach
  EXPECT_EQ(1, SurfaceLibraryAttach(-1));
  EXPECT_EQ(0, ImageLoaderCount());
  EXPECT_EQ(1, CountedLoader::released.load());
  EXPECT_FALSE(QorClient::IsBound());
  EXPECT_EQ(1, LookupTableBuilds());
  EXPECT_EQ(154, Tables().coverageCurve[128]);

  // Attached again: the tables are not built again. With the coverage library's soname hidden
  // nothing binds and the polygon slots answer false.
  EXPECT_EQ(1, SurfaceLibraryAttach(1));
  EXPECT_EQ(1, LookupTableBuilds());
  EXPECT_FALSE(platform::libart::Bind("libart_lgpl_missing.so.0"));
  art = platform::libart::Get();
  EXPECT_FALSE(art.svpRenderAa || art.svpFromVpath || art.svpFree || art.svpVpathStroke);
  {
    S s;  // gone before the detach: its clip region comes from the toolkit through the framework
    ASSERT_TRUE(s->CreateSized(16, 16, false));
    const TPointF triangle[] = {{0, 0}, {10, 0}, {0, 10}};
    EXPECT_EQ(0, s->FillPolygon(triangle, 3, 0xFFFFFFFF, 0xF, 0, 255, true));
    EXPECT_EQ(0, s->StrokePolygon(triangle, 3, 1.0, 0xFFFFFFFF, 0xF, 0, 255, true));
  }
  EXPECT_EQ(1, SurfaceLibraryAttach(-1));
}
