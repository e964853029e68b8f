// Fuzz target: arbitrary bytes as text laid out and drawn by both kinds of font: the text (any
// 16-bit units: controls, tabs, line feeds, characters the fonts lack, halves of surrogate pairs),
// the rectangle (small, empty, inverted or far off), the layout flags, the spacing and the extra
// width per space. Every call must stay within the pixels (ASan) and arithmetic (UBSan) and end;
// the answers are not checked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/foundation/QorClient.h"
#include "surface/Surface.h"
#include "surface/fonts/ImageFont.h"
#include "surface/fonts/SystemFontRenderer.h"
#include "surface/tests/FuzzSupport.h"

namespace {

class Bytes : public surfacetest::FuzzBytes {
 public:
  using FuzzBytes::FuzzBytes;
  int32_t Coordinate() { return U8() % 8 == 0 ? static_cast<int32_t>(U32()) : Small(); }
  // A character: mostly what the fonts have, sometimes any 16-bit unit.
  unsigned short Character() {
    const uint8_t b = U8();
    switch (b % 8) {
      case 0:
        return static_cast<unsigned short>(U8() | U8() << 8);
      case 1:
        return static_cast<unsigned short>(b % 32);  // controls: tab, line feed, carriage return ...
      default:
        return static_cast<unsigned short>(" abcde.W\\_"[b % 10]);
    }
  }
};

// A font on a picture with cells for " abcde.W\_" of several widths, 6 rows high.
ImageFont* MakeImageFont() {
  // Held by the font for good: nothing of it is freed at exit, after the framework has gone.
  Surface& picture = *new Surface;
  picture.AddRef();
  if (!picture.CreateSized(120, 8, false)) return nullptr;
  SurfaceLockInfo info;
  if (!picture.Lock(&info, kSurfaceWrite)) return nullptr;
  auto* p = static_cast<uint32_t*>(info.pixels);
  for (int32_t y = 0; y < info.height; ++y)
    for (int32_t x = 0; x < info.width; ++x) p[y * info.pitch + x] = y == 0 || x == 0 ? 0 : 0xFF80C0E0 + x;
  for (int32_t y = 1; y < 7; ++y) p[y * info.pitch] = 0xFFFFFFFF;
  int32_t x = 1;
  for (int32_t i = 0; i < 10; ++i) {
    for (int32_t w = 0; w < 1 + i % 5; ++w) p[x++] = 0xFFFFFFFF;
    ++x;
  }
  picture.Unlock(&info, kSurfaceWrite);
  auto* font = new ImageFont;
  font->AddRef();
  font->Init(&picture, 0, 0, reinterpret_cast<const unsigned short*>(u" abcde.W\\_"), 1, false);
  return font;
}

SystemFontRenderer* MakeSystemFont() {
  auto* font = new SystemFontRenderer;
  font->AddRef();
  font->Create(reinterpret_cast<const unsigned short*>(u"DejaVu Sans"), 9, kFontWeightRegular | kFontSans, 0);
  return font;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool bound = surfacetest::BindForFuzzing();
  static ImageFont* const image = MakeImageFont();
  static SystemFontRenderer* const system = MakeSystemFont();
  if (!bound || !image) return 0;
  Bytes b(data, size);
  IFont* font = b.U8() % 2 ? static_cast<IFont*>(image) : static_cast<IFont*>(system);
  const TRect rect{b.Coordinate(), b.Coordinate(), b.Coordinate(), b.Coordinate()};
  const int32_t layout = b.U8();
  const int32_t spacing = b.Small() / 8;
  const int32_t extra = static_cast<int32_t>(b.U32() % 0x80000);
  const int32_t count = b.U8() % 4 == 0 ? b.U8() : -1;
  std::vector<unsigned short> text;
  while (!b.Empty() && text.size() < 4096) text.push_back(b.Character());
  text.push_back(0);
  font->SetSpacing(spacing);
  Surface target;
  target.AddRef();
  if (!target.CreateSized(48, 32, layout & 1)) return 0;
  TextSize drawn;
  TRect measured;
  font->DrawText(&drawn, &target, text.data(), count, &rect, layout, 0xF | 0x10000, 0, 0xFFFFFFFF, 256);
  font->MeasureText(&measured, text.data(), count, &rect, layout);
  font->MeasureHeight(rect.right / 2 - rect.left / 2, text.data(), count);
  font->DrawGlyphs(&target, text.data(), count, rect.left, rect.top, 0xF, 0, 0xFF00FF00, extra, 200);
  font->CharIndexAt(text.data(), rect.right);
  font->MeasureRun(text.data(), count);
  font->SetSpacing(1);
  return 0;
}
