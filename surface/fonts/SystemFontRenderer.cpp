#include "surface/fonts/SystemFontRenderer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/foundation/ErrorSetCodes.h"
#include "surface/Surface.h"
#include "surface/draw/Geometry.h"

namespace {

const char* const kTexts[kSystemFontErrorCount] = {
#define ZB_SYSTEM_FONT_ERROR_TEXT(name, text) text,
    ZB_SYSTEM_FONT_ERRORS(ZB_SYSTEM_FONT_ERROR_TEXT)
#undef ZB_SYSTEM_FONT_ERROR_TEXT
};

// Far below every block of 256 the registry hands out (from -257 down), apart from the other
// libraries' such blocks.
constexpr int kUnregisteredBase = -(1 << 24) - 8192;

ErrorSetCodes g_errors{kSystemFontErrorSetName, kTexts, kSystemFontErrorCount, kUnregisteredBase};

int Error(SystemFontErrorIndex position) { return g_errors.Code(position); }

// A face name is at most 31 characters (a trailing half of a surrogate pair is dropped with the rest).
constexpr int kMaxFaceName = 31;

// Atlases are 32 line heights wide.
constexpr int64_t kAtlasLines = 32;

// The smoothing filter, row by row; each product is divided by 256 and truncated, the sum
// scaled by 256 / 1760 (1760 the kernel's sum).
constexpr int32_t kKernel[9] = {160, 216, 160, 216, 256, 216, 160, 216, 160};
constexpr int32_t kKernelSum = 1760;

int32_t WeightOf(int32_t style) {
  switch (style & kFontWeightField) {
    case kFontWeightLight:
      return 300;
    case kFontWeightRegular:
      return 400;
    default:
      return 800;
  }
}

uint8_t FamilyClassOf(int32_t style) {
  if (style & kFontMono) return platform::fonts::kFamilyMono;
  if (style & kFontSans) return platform::fonts::kFamilySans;
  return platform::fonts::kFamilySerif;
}

std::string FaceName8(const unsigned short* face) {
  int32_t n = 0;
  while (face && face[n] && n < kMaxFaceName) ++n;
  if (n == kMaxFaceName && face[n - 1] >= 0xD800 && face[n - 1] < 0xDC00) --n;
  const TStringA name(TStringW(face, n));
  return std::string(name.Chars());
}

}  // namespace

SystemFontRenderer::SystemFontRenderer() { m_errors = g_errors.Register(); }

SystemFontRenderer::~SystemFontRenderer() {
  for (auto& slot : m_pages) {
    Page* page = slot.load(std::memory_order_relaxed);
    if (!page) continue;
    for (Glyph& g : page->glyphs)
      if (g.atlas) g.atlas->Release();
    delete page;
  }
  if (m_atlas) m_atlas->Release();
  m_face.reset();
  if (m_errors) m_errors->Release();
}

// ---- creation ----

int32_t SystemFontRenderer::Create(const unsigned short* faceName, int32_t size, int32_t styleFlags,
                                   int32_t smoothing) {
  using platform::fonts::OpenResult;
  const int64_t scale = smoothing ? 3 : 1;
  // The character height as an em size in pixels (a negative size asks for the cell height).
  const int64_t height = -scale * size;
  if (size == 0 || height < INT32_MIN || height > INT32_MAX) return Error(kFontErrCreate);
  platform::fonts::FaceRequest request;
  request.family = FaceName8(faceName);
  request.height = static_cast<int32_t>(height);
  request.weight = WeightOf(styleFlags);
  request.italic = (styleFlags & kFontItalic) != 0;
  request.familyClass = FamilyClassOf(styleFlags);
  request.antialias = !smoothing;
  std::unique_ptr<platform::fonts::SystemFace> face;
  switch (platform::fonts::SystemFace::Open(request, &face)) {
    case OpenResult::kNoLibrary:
      return Error(kFontErrInit);
    case OpenResult::kNoFace:
      return Error(kFontErrCreate);
    case OpenResult::kOk:
      break;
  }
  std::lock_guard<std::mutex> guard(m_lock);
  DropGlyphsLocked();
  m_face = std::move(face);
  m_lineHeight = m_face->Metrics().lineHeight;
  m_faceName = TStringW(faceName);
  m_size = size, m_style = styleFlags, m_smoothing = smoothing;
  m_created.store(true, std::memory_order_release);
  return 0;
}

// The glyphs of a face replaced: their records are emptied (their pages stay) and the atlas
// starts anew.
void SystemFontRenderer::DropGlyphsLocked() {
  for (auto& slot : m_pages) {
    Page* page = slot.load(std::memory_order_relaxed);
    if (!page) continue;
    for (Glyph& g : page->glyphs) {
      if (g.atlas) g.atlas->Release();
      g.atlas = nullptr;
      g.tried.store(false, std::memory_order_relaxed);
    }
  }
  if (m_atlas) m_atlas->Release();
  m_atlas = nullptr;
  m_atlasNext = 0;
}

void SystemFontRenderer::FreeFont() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_face.reset();
  m_created.store(false, std::memory_order_release);
}

bool SystemFontRenderer::IsSameFont(ISystemFontRenderer* other) {
  if (!other) return false;
  // Every renderer is this library's own.
  auto* o = static_cast<SystemFontRenderer*>(other);
  if (o == this) {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_face != nullptr;
  }
  std::scoped_lock guard(m_lock, o->m_lock);
  return m_face && m_face == o->m_face;
}

int32_t SystemFontRenderer::GetInfo(TStringW* faceName, int32_t* size, int32_t* styleFlags, int32_t* smoothing) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_created.load(std::memory_order_relaxed)) return kFontNoAnswer;
  if (faceName) *faceName = m_faceName;
  if (size && *size) *size = m_size;
  if (styleFlags && *styleFlags) *styleFlags = m_style;
  if (smoothing && *smoothing) *smoothing = m_smoothing;
  return 0;
}

int32_t SystemFontRenderer::Describe(FontDesc* out, size_t size) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!out || !m_created.load(std::memory_order_relaxed) || size < sizeof(FontDesc)) return kFontNoAnswer;
  *out = FontDesc{};
  out->kind = kFontSystem;
  out->faceName = TStringA(m_faceName);
  out->size = m_size, out->styleFlags = m_style, out->smoothing = m_smoothing;
  return 0;
}

// ---- metrics and drawing ----

int32_t SystemFontRenderer::GetHeight(const unsigned short*, int32_t) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_created.load(std::memory_order_relaxed)) return kFontNoAnswer;
  return Smoothed() ? (m_lineHeight + 2) / 3 : m_lineHeight;
}

int32_t SystemFontRenderer::DrawGlyphs(ISurface* surface, const unsigned short* text, int32_t count, int32_t x,
                                       int32_t y, uint32_t pixelFlags, uint32_t alphaFlags, uintptr_t colourOrRamp,
                                       int32_t extraPerSpace, uint32_t opacity) {
  return textlayout::DrawGlyphs(Font(), surface, text, count, x, y, pixelFlags, alphaFlags, colourOrRamp, extraPerSpace,
                                opacity);
}

GlyphMetrics* SystemFontRenderer::GetGlyphMetrics(GlyphMetrics* out, unsigned short character) {
  if (!out) return out;
  const Glyph* g = Lookup(character);
  *out = g ? GlyphMetrics{g->advance, g->drawnHeight} : GlyphMetrics{0, 0};
  return out;
}

int32_t SystemFontRenderer::DrawGlyph(ISurface* surface, unsigned short character, int32_t x, int32_t y,
                                      uint32_t pixelFlags, uint32_t alphaFlags, const uint32_t* ramp,
                                      uint32_t opacity) {
  const Glyph* g = Lookup(character);
  if (!g) return kFontNoAnswer;
  if (surface)
    surface->Blit(x, y, g->advance, g->drawnHeight, g->atlas, g->column, g->row, pixelFlags, alphaFlags, opacity, ramp,
                  nullptr, nullptr);
  return g->advance;
}

// The bearings between this character and the next: the next one's left bearing A and this one's
// right bearing C, at the rendering size. Plain glyphs take them at full value. Smoothed glyphs are
// rendered at three times the size: the whole step at that size, black box B + C + the next A,
// is divided by 3 to the nearest pixel and the cell's own width (B + 2) div 3 taken off it, so a
// smoothed run keeps the face's advances instead of gaining the rounding of two terms on every
// character. The text's end is no character: nothing follows, so its bearing is 0.
int32_t SystemFontRenderer::GetCharSpacing(const unsigned short* at, int32_t spacing) {
  if (!at) return kFontNoAnswer;
  const Glyph* self = Lookup(at[0]);
  if (!self) return kFontNoAnswer;
  int32_t nextA = 0;
  if (at[1] != 0) {
    const Glyph* next = Lookup(at[1]);
    if (!next) return kFontNoAnswer;
    nextA = next->a;
  }
  const int64_t bearings = int64_t{nextA} + self->c;
  if (!Smoothed()) return geometry::Clamp32(bearings + spacing);
  const int64_t step = geometry::FloorDiv(self->b + bearings + 3 * int64_t{spacing} + 1, 3);
  return geometry::Clamp32(step - self->advance);
}

// ---- glyphs ----

const SystemFontRenderer::Glyph* SystemFontRenderer::Lookup(unsigned short character) {
  std::atomic<Page*>& slot = m_pages[character >> 8];
  if (Page* page = slot.load(std::memory_order_acquire)) {
    const Glyph& g = page->glyphs[character & 0xFF];
    if (g.tried.load(std::memory_order_acquire)) return g.atlas ? &g : nullptr;
  }
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_created.load(std::memory_order_relaxed)) return nullptr;
  Page* page = slot.load(std::memory_order_relaxed);
  if (!page) {
    page = new (std::nothrow) Page;
    if (!page) return nullptr;
    slot.store(page, std::memory_order_release);
  }
  Glyph& g = page->glyphs[character & 0xFF];
  if (!g.tried.load(std::memory_order_relaxed)) {
    RenderLocked(character, &g);
    g.tried.store(true, std::memory_order_release);
  }
  return g.atlas ? &g : nullptr;
}

// Renders one glyph: its black box from the scratch's first column (the pen at -A), the underline
// across its advance, filtered into the atlas. Answers 0 or the error of the failure.
int32_t SystemFontRenderer::RenderLocked(unsigned short character, Glyph* glyph) {
  m_attempts.fetch_add(1, std::memory_order_relaxed);
  platform::fonts::GlyphImage image;
  if (!m_face || !m_face->Render(character, &image)) return Error(kFontErrNoGlyph);
  // A blank glyph's black box is its whole advance, so a space takes its width in a run.
  const bool blank = image.width == 0;
  const int32_t a = blank ? 0 : image.left;
  const int32_t b = blank ? image.advance : image.width;
  glyph->a = a;
  glyph->b = b;
  glyph->c = blank ? 0 : image.advance - a - b;
  glyph->height = m_lineHeight;
  const bool smoothed = Smoothed();
  glyph->advance = smoothed ? (b + 2) / 3 : b;
  glyph->drawnHeight = smoothed ? (m_lineHeight + 2) / 3 : m_lineHeight;

  int64_t width = a < 0 ? int64_t{b} + 1 - a : int64_t{b} + 1, height = m_lineHeight;
  if (smoothed) width = (width + 2) / 3 * 3, height = (height + 2) / 3 * 3;
  if (width > kMaxSurfaceSide || height > kMaxSurfaceSide || width * height > kMaxSurfacePixels)
    return Error(kFontErrNotRendered);
  std::vector<uint8_t> scratch(static_cast<size_t>(width * height), 0);
  const int64_t pen = -int64_t{a};
  for (int32_t y = 0; y < image.height; ++y) {
    const int64_t row = int64_t{image.top} + y;
    if (row < 0 || row >= height) continue;
    for (int32_t x = 0; x < image.width; ++x) {
      const int64_t column = pen + image.left + x;
      if (column < 0 || column >= width) continue;
      uint8_t& to = scratch[static_cast<size_t>(row * width + column)];
      to = std::max(to, image.coverage[static_cast<size_t>(y) * static_cast<size_t>(image.width) + x]);
    }
  }
  if (m_style & kFontUnderline) {
    const platform::fonts::FaceMetrics& m = m_face->Metrics();
    const int64_t left = std::max<int64_t>(pen, 0), right = std::min<int64_t>(pen + image.advance, width);
    for (int64_t row = m.underlineTop; row < int64_t{m.underlineTop} + m.underlineThickness && row < height; ++row)
      for (int64_t column = left; column < right; ++column) scratch[static_cast<size_t>(row * width + column)] = 255;
  }
  if (!PlaceLocked(glyph, scratch, static_cast<int32_t>(width))) return Error(kFontErrNotRendered);
  return 0;
}

bool SystemFontRenderer::NewAtlasLocked() {
  const int64_t width = std::min<int64_t>(kAtlasLines * m_lineHeight, kMaxSurfaceSide);
  Surface* atlas = new (std::nothrow) Surface;
  if (!atlas) return false;
  atlas->AddRef();
  SurfaceLockInfo info{};
  if (!atlas->CreateSized(static_cast<int32_t>(width), m_lineHeight, true) || !atlas->Lock(&info, kSurfaceWrite)) {
    atlas->Release();
    return false;
  }
  for (int32_t y = 0; y < info.height; ++y)
    std::memset(static_cast<uint8_t*>(info.pixels) + int64_t{y} * info.pitch, 0, static_cast<size_t>(info.width));
  atlas->Unlock(&info, kSurfaceWrite);
  if (m_atlas) m_atlas->Release();  // glyphs placed in it keep it
  m_atlas = atlas;
  m_atlasNext = 0;
  return true;
}

bool SystemFontRenderer::PlaceLocked(Glyph* glyph, const std::vector<uint8_t>& scratch, int32_t scratchWidth) {
  const int32_t atlasWidth = static_cast<int32_t>(std::min<int64_t>(kAtlasLines * m_lineHeight, kMaxSurfaceSide));
  if (glyph->advance > atlasWidth) return false;
  if ((!m_atlas || glyph->advance > atlasWidth - m_atlasNext) && !NewAtlasLocked()) return false;
  SurfaceLockInfo info{};
  if (!m_atlas->Lock(&info, kSurfaceWrite)) return false;
  const int32_t n = Smoothed() ? 3 : 1;
  for (int32_t y = 0; y < glyph->drawnHeight && y < info.height; ++y) {
    uint8_t* to = static_cast<uint8_t*>(info.pixels) + int64_t{y} * info.pitch + m_atlasNext;
    for (int32_t x = 0; x < glyph->advance; ++x) {
      const uint8_t* from = scratch.data() + (int64_t{y} * n * scratchWidth + int64_t{x} * n);
      if (n == 1) {
        to[x] = *from;  // the 1 x 1 filter is the identity
        continue;
      }
      int32_t sum = 0;
      for (int32_t v = 0; v < 3; ++v)
        for (int32_t u = 0; u < 3; ++u) sum += from[v * scratchWidth + u] * kKernel[v * 3 + u] / 256;
      to[x] = static_cast<uint8_t>(sum * 256 / kKernelSum);
    }
  }
  m_atlas->Unlock(&info, kSurfaceWrite);
  m_atlas->AddRef();
  glyph->atlas = m_atlas;
  glyph->column = m_atlasNext;
  glyph->row = 0;
  m_atlasNext += glyph->advance;
  return true;
}

// ---- for tests ----

SystemFontRenderer::Placement SystemFontRenderer::PlacementOf(unsigned short character) {
  const Glyph* g = Lookup(character);
  return g ? Placement{g->atlas, g->column} : Placement{nullptr, 0};
}

int32_t SystemFontRenderer::AtlasWidth() {
  std::lock_guard<std::mutex> guard(m_lock);
  return static_cast<int32_t>(std::min<int64_t>(kAtlasLines * m_lineHeight, kMaxSurfaceSide));
}

std::string SystemFontRenderer::MatchedFamily() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_face ? m_face->Family() : std::string();
}
