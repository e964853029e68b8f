// The system font renderer ("DejaVu Sans", 12 pixels) beside FreeType rendering the same glyphs
// straight into an 8-bit buffer (the floor: what the glyphs cost without a cache, a layout or a
// blend), by turns within every iteration (ratio: ours / FreeType's speed; above 1 is faster):
//   CachedGlyphs      a 100-character line drawn from the atlases onto a 32-bit surface through a
//                     ramp by source alpha, in glyphs/s;
//   LayoutParagraph   a 2,000-character paragraph laid out (broken, left-aligned) and drawn into a
//                     300-pixel-wide box, in paragraphs/s and glyphs/s;
//   MeasureParagraph  the same paragraph measured only (MeasureText), in paragraphs/s.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/foundation/QorClient.h"
#include "platform/fonts/SystemFace.h"
#include "surface/Surface.h"
#include "surface/fonts/SystemFontRenderer.h"
#include "surface/kernels/BlendKernels.h"
#include "testsupport/ByTurns.h"
#include "testsupport/TestSupport.h"
#include "zb_test_paths.h"

namespace {

constexpr int kPixels = 12;

std::u16string Paragraph(size_t length) {
  const std::u16string words =
      u"Sphinx of black quartz, judge my vow. Pack my box with five dozen liquor jugs! How vexingly quick "
      u"daft zebras jump; the five boxing wizards jump quickly. ";
  std::u16string text;
  while (text.size() < length) text += words;
  text.resize(length);
  return text;
}

// FreeType on the same face and size, rendering into a buffer of one line height.
struct Floor {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::vector<uint8_t> buffer;
  int width = 0, height = 0, ascent = 0;

  void Open(const std::string& file, int bufferWidth) {
    FT_Init_FreeType(&library);
    FT_New_Face(library, file.c_str(), 0, &face);
    FT_Set_Pixel_Sizes(face, 0, kPixels);
    ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    height = ascent - static_cast<int>(face->size->metrics.descender >> 6);
    width = bufferWidth;
    buffer.assign(static_cast<size_t>(width) * height, 0);
  }
  // Every glyph loaded, rendered and its coverage copied in at the pen; the pen wraps at the width.
  void Render(const std::u16string& text) {
    int pen = 0;
    for (char16_t c : text) {
      if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0) continue;
      const FT_GlyphSlot g = face->glyph;
      const int advance = static_cast<int>((g->advance.x + 32) >> 6);
      if (pen + advance > width) pen = 0;
      for (unsigned y = 0; y < g->bitmap.rows; ++y) {
        const int row = ascent - g->bitmap_top + static_cast<int>(y);
        if (row < 0 || row >= height) continue;
        for (unsigned x = 0; x < g->bitmap.width; ++x) {
          const int column = pen + g->bitmap_left + static_cast<int>(x);
          if (column < 0 || column >= width) continue;
          buffer[static_cast<size_t>(row) * width + column] = g->bitmap.buffer[y * g->bitmap.pitch + x];
        }
      }
      pen += advance;
    }
  }
};

struct World {
  SystemFontRenderer* font = new SystemFontRenderer;
  Surface* dest = new Surface;
  Floor floor;
  std::u16string line = Paragraph(100), paragraph = Paragraph(2000);

  World() {
    setenv("QOR_LIBRARY_PATH", testsupport::TestLibraryConfig().c_str(), 1);
    setenv("QOR_SHARED_PATH", ZB_QOR_SO, 1);
    QorClient::Attach(nullptr, nullptr);
    font->AddRef();
    dest->AddRef();
    font->Create(reinterpret_cast<const unsigned short*>(u"DejaVu Sans"), kPixels, kFontWeightRegular | kFontSans, 0);
    dest->CreateSized(1024, 768, false);
    dest->Clear(0xFF202020);
    platform::fonts::FaceRequest request;
    request.family = "DejaVu Sans";
    request.height = -kPixels;
    request.familyClass = platform::fonts::kFamilySans;
    std::unique_ptr<platform::fonts::SystemFace> face;
    platform::fonts::SystemFace::Open(request, &face);
    floor.Open(face ? face->File() : std::string(), 1024);
    font->MeasureRun(U(paragraph), -1);  // every glyph rendered once: the cache is warm
  }
  static const unsigned short* U(const std::u16string& s) { return reinterpret_cast<const unsigned short*>(s.c_str()); }
};

World& TheWorld() {
  static World world;
  return world;
}

template <class Ours, class Theirs>
void Pair(benchmark::State& state, double glyphs, const char* unit, Ours ours, Theirs theirs) {
  const testsupport::TurnSeconds t = testsupport::TimeByTurns(state, ours, theirs);
  const double n = static_cast<double>(state.iterations());
  state.counters[std::string("ours_") + unit] = glyphs * n / t.ours;
  state.counters[std::string("freetype_") + unit] = glyphs * n / t.theirs;
  state.counters["ratio"] = t.theirs / t.ours;
}

void BM_CachedGlyphs(benchmark::State& state) {
  World& w = TheWorld();
  Pair(
      state, static_cast<double>(w.line.size()), "glyphs_per_s",
      [&] { w.font->DrawGlyphs(w.dest, World::U(w.line), -1, 4, 4, 0xF | blend::kSrcAlpha, 0, 0xFFF0E0C0, 0, 256); },
      [&] { w.floor.Render(w.line); });
}

void BM_LayoutParagraph(benchmark::State& state) {
  World& w = TheWorld();
  const TRect box{10, 10, 310, 760};
  Pair(
      state, 1.0, "paragraphs_per_s",
      [&] {
        TextSize size;
        w.font->DrawText(&size, w.dest, World::U(w.paragraph), -1, &box, kTextLeft, 0xF | blend::kSrcAlpha, 0,
                         0xFFF0E0C0, 256);
        benchmark::DoNotOptimize(size);
      },
      [&] { w.floor.Render(w.paragraph); });
  state.counters["ours_glyphs_per_s"] = state.counters["ours_paragraphs_per_s"].value * 2000;
}

void BM_MeasureParagraph(benchmark::State& state) {
  World& w = TheWorld();
  const TRect box{10, 10, 310, 760};
  Pair(
      state, 1.0, "paragraphs_per_s",
      [&] {
        TRect out;
        w.font->MeasureText(&out, World::U(w.paragraph), -1, &box, kTextLeft);
        benchmark::DoNotOptimize(out);
      },
      [&] { w.floor.Render(w.paragraph); });
}

}  // namespace

BENCHMARK(BM_CachedGlyphs);
BENCHMARK(BM_LayoutParagraph);
BENCHMARK(BM_MeasureParagraph);
