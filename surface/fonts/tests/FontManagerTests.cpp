// The font cache: equal descriptions answer one font, an unused font nobody holds goes at the next
// sweep (with the test's clock), the library hands out one manager.
#include <gtest/gtest.h>

#include "surface/ISystemFontRenderer.h"
#include "surface/fonts/FontManager.h"
#include "surface/tests/FontTestSupport.h"
#include "testsupport/ManualClock.h"

namespace {

using fonttest::Picture;
using fonttest::U;

using FontManagerTest = surfacetest::Bound;

FontDesc SystemDesc(const char* face, int32_t size, int32_t style = kFontWeightRegular | kFontSans) {
  FontDesc d;
  d.kind = kFontSystem;
  d.faceName = face;
  d.size = size;
  d.styleFlags = style;
  return d;
}

FontDesc ImageDesc(ISurface* surface, const char16_t* characters) {
  FontDesc d;
  d.kind = kFontImage;
  d.SetSurface(surface);
  d.characters = U(characters);
  return d;
}

// A font reference held by the test.
struct Held {
  ~Held() {
    if (font) font->Release();
  }
  IFont* font = nullptr;
};

TEST_F(FontManagerTest, EqualDescriptionsAnswerOneFont) {
  FontManager manager;
  Picture p(40, 10, 0, 0, {{1, 3}, {5, 3}}, 4);
  Held a, b, c, d, e, f;
  const FontDesc mixed = SystemDesc("DejaVu Sans", 12), folded = SystemDesc("dejavu SANS", 12);
  ASSERT_TRUE(manager.GetFont(&mixed, &a.font));
  ASSERT_TRUE(manager.GetFont(&folded, &b.font));
  EXPECT_EQ(a.font, b.font);  // face names without regard to case
  const FontDesc other = SystemDesc("DejaVu Sans", 13);
  ASSERT_TRUE(manager.GetFont(&other, &c.font));
  EXPECT_NE(a.font, c.font);
  const FontDesc upper = ImageDesc(p.s.get(), u"AB"), lower = ImageDesc(p.s.get(), u"ab");
  ASSERT_TRUE(manager.GetFont(&upper, &d.font));
  ASSERT_TRUE(manager.GetFont(&lower, &e.font));
  EXPECT_EQ(d.font, e.font);  // characters without regard to case
  FontDesc spaced = upper;
  spaced.spacing = 2;
  ASSERT_TRUE(manager.GetFont(&spaced, &f.font));
  EXPECT_NE(d.font, f.font);
  EXPECT_EQ(4u, manager.CachedCount());
  // The out reference is replaced: the one it held is released.
  IFont* replaced = a.font;
  replaced->AddRef();
  ASSERT_TRUE(manager.GetFont(&other, &a.font));
  EXPECT_EQ(c.font, a.font);
  EXPECT_EQ(2, replaced->Release());  // the cache's and b's references are left
}

TEST_F(FontManagerTest, RefusalsLeaveTheOutAlone) {
  FontManager manager;
  FontDesc d;
  d.kind = 3;
  IFont* out = reinterpret_cast<IFont*>(0x10);
  EXPECT_FALSE(manager.GetFont(&d, &out));
  EXPECT_EQ(reinterpret_cast<IFont*>(0x10), out);
  EXPECT_FALSE(manager.GetFont(nullptr, &out));
  EXPECT_EQ(0u, manager.CachedCount());
}

// A face that cannot be had is a font all the same: cached, answered, measuring 0.
TEST_F(FontManagerTest, AFailedFontIsCached) {
  FontManager manager;
  const FontDesc d = SystemDesc("DejaVu Sans", 0);
  Held a, b;
  ASSERT_TRUE(manager.GetFont(&d, &a.font));
  ASSERT_TRUE(manager.GetFont(&d, &b.font));
  EXPECT_EQ(a.font, b.font);
  EXPECT_EQ(kFontNoAnswer, a.font->GetHeight(nullptr, -1));
  EXPECT_EQ(0, a.font->MeasureRun(U(u"abc"), -1));
}

// The sweep: at most every 10 s, during a GetFont; fonts unused for more than 20 s that only the
// cache holds go; a font held elsewhere stays however old.
TEST_F(FontManagerTest, SweepDropsUnusedUnheldFonts) {
  testsupport::ScopedManualClock clock(1000);
  FontManager manager;
  Picture p(40, 10, 0, 0, {{1, 3}, {5, 3}, {9, 3}}, 4);
  const FontDesc released = ImageDesc(p.s.get(), u"a"), held = ImageDesc(p.s.get(), u"b"),
                 touch = ImageDesc(p.s.get(), u"c");
  Held keep;
  {
    Held once;
    ASSERT_TRUE(manager.GetFont(&released, &once.font));
  }
  ASSERT_TRUE(manager.GetFont(&held, &keep.font));
  EXPECT_EQ(2u, manager.CachedCount());

  clock.Advance(21000);  // both unused for 21 s; the last sweep (at 0) more than 10 s ago
  Held t;
  ASSERT_TRUE(manager.GetFont(&touch, &t.font));
  EXPECT_EQ(2u, manager.CachedCount());  // the released one is gone, the held one stays
  Held again;
  ASSERT_TRUE(manager.GetFont(&held, &again.font));
  EXPECT_EQ(keep.font, again.font);

  // Within 10 s of that sweep no other runs, whatever is old by then.
  t.font->Release();
  t.font = nullptr;
  clock.Advance(9000);
  ASSERT_TRUE(manager.GetFont(&held, &again.font));
  EXPECT_EQ(2u, manager.CachedCount());

  // Times are compared by unsigned difference, so the clock may wrap between two uses.
  clock.Set(0xFFFFF000u);
  ASSERT_TRUE(manager.GetFont(&touch, &t.font));  // found and stamped before the sweep runs
  t.font->Release();
  t.font = nullptr;
  clock.Advance(15000);  // past 0: unused for 15 s only
  ASSERT_TRUE(manager.GetFont(&held, &again.font));
  EXPECT_EQ(2u, manager.CachedCount());
  clock.Advance(11000);  // unused for 26 s, the last sweep 11 s ago
  ASSERT_TRUE(manager.GetFont(&held, &again.font));
  EXPECT_EQ(1u, manager.CachedCount());
}

// The library's factory hands out its one manager, made at the first attach.
TEST_F(FontManagerTest, TheLibraryHasOneManager) {
  void* first = nullptr;
  void* second = nullptr;
  ASSERT_EQ(0, QorClient::CreateInstance(CLSID_SurfaceModule, IID_FontManager, &first, nullptr));
  ASSERT_EQ(0, QorClient::CreateInstance(CLSID_SurfaceModule, IID_FontManager, &second, nullptr));
  EXPECT_EQ(first, second);
  auto* manager = static_cast<IFontManager*>(first);
  void* face = nullptr;
  EXPECT_EQ(0, manager->QueryInterface(IID_FontManager, &face, false, nullptr));
  EXPECT_EQ(first, face);
  EXPECT_EQ(kErrUnknownType, manager->QueryInterface(IID_Surface, &face, false, nullptr));
  Held font;
  const FontDesc d = SystemDesc("DejaVu Sans", 12);
  ASSERT_TRUE(manager->GetFont(&d, &font.font));
  EXPECT_GT(font.font->GetHeight(nullptr, -1), 0);
  manager->Release();
  manager->Release();
}

}  // namespace
