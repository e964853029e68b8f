/*
 * Turns a byte string into a small picture and a character list, cuts an image font from them, and
 * traps when the font's answers contradict the picture's bounds or each other. One reader supplies
 * the parameters, then the characters, then the pixels, so changing the order of reads changes
 * what every stored input means. The font is exercised even when the cut fails, since a failed
 * font must still answer with height 0.
 */
#include "surface/fonts/tests/ImageFontFuzz.h"

#include <vector>

#include "surface/Surface.h"
#include "surface/fonts/ImageFont.h"
#include "surface/tests/FuzzSupport.h"

void ImageFontFuzzRun(const uint8_t* data, size_t size) {
  surfacetest::FuzzBytes b(data, size);
  const int32_t width = 1 + b.U8() % 64, height = 1 + b.U8() % 24;
  const uint8_t kind = b.U8();
  // The bits above these two serve later as the layout flags: kind 0x0E gives a 32-bit picture,
  // converted, with flags 3.
  const bool eightBit = kind & 1, convert = kind & 2;
  const int32_t x0 = b.Small(), y0 = b.Small(), spacing = b.Small();
  std::vector<unsigned short> characters(b.U8() % 80);
  for (unsigned short& c : characters) c = b.U8();
  characters.push_back(0);

  Surface* picture = new Surface;
  picture->AddRef();
  SurfaceLockInfo info{};
  if (!picture->CreateSized(width, height, eightBit) || !picture->Lock(&info, kSurfaceWrite)) {
    picture->Release();
    return;
  }
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      // The index steps through pixels of either size, so the pitch counts pixels here, not bytes.
      const int64_t at = int64_t{y} * info.pitch + x;
      if (eightBit)
        static_cast<uint8_t*>(info.pixels)[at] = b.U8();
      else
        static_cast<uint32_t*>(info.pixels)[at] = b.U32();
    }
  picture->Unlock(&info, kSurfaceWrite);

  ImageFont* font = new ImageFont;
  font->AddRef();
  const bool cut = font->Init(picture, x0, y0, characters.data(), spacing, convert);
  const int32_t glyphHeight = font->GetHeight(nullptr, 0);
  // The marker row takes one row itself, so even at y0 = 0 a picture of height 10 leaves at most 9
  // for glyphs.
  if (glyphHeight < 0 || glyphHeight > height - 1 || (!cut && glyphHeight != 0)) __builtin_trap();
  if (cut && glyphHeight > height - (y0 + 1)) __builtin_trap();  // the glyphs' rows lie below the marker row

  Surface target;
  target.AddRef();
  target.CreateSized(40, 30, false);
  // A zero among the input's characters ends this loop early, while the text calls below still get
  // the full count.
  for (const unsigned short* c = characters.data(); *c; ++c) {
    const ImageFont::Cell cell = font->CellOf(*c);
    // Characters without a cell have width 0 and are exempt; the others must start right of the
    // marker column x0.
    if (cell.width < 0 || (cell.width > 0 && (cell.column <= x0 || cell.column + cell.width > width))) __builtin_trap();
    GlyphMetrics metrics{};
    font->GetGlyphMetrics(&metrics, *c);
    if (metrics.advance != cell.width || metrics.height != glyphHeight) __builtin_trap();
    // x runs from -4 to 35 on a target 40 wide, so glyphs cross its edges, yet the full cell width
    // must come back.
    if (font->DrawGlyph(&target, *c, static_cast<int32_t>(*c % 40) - 4, -2, 0xF, 0, nullptr, 255) != cell.width)
      __builtin_trap();
  }
  const int32_t count = static_cast<int32_t>(characters.size()) - 1;
  const TRect rect{-3, -3, 37, 27};
  TextSize drawn;
  TRect measured;
  font->DrawText(&drawn, &target, characters.data(), count, &rect, kind >> 2, 0xF | 0x10000, 0, 0xFFFFFFFF, 256);
  font->MeasureText(&measured, characters.data(), count, &rect, kind >> 2);
  font->DrawGlyphs(&target, characters.data(), count, 1, 1, 0xF, 0, 0xFF00FF00, 3, 200);
  font->MeasureRun(characters.data(), count);
  font->CharIndexAt(characters.data(), 17);
  FontDesc description;
  font->Describe(&description, sizeof description);
  font->Clear();
  if (font->GetHeight(nullptr, 0) != 0) __builtin_trap();
  font->Release();
  picture->Release();
}
