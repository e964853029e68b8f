/*
 * Cuts a font out of a picture and draws its characters by blitting from that picture. Init keeps
 * a reference to the source surface, locks it for reading and lets marker pixels decide the common
 * height and each character's column and width. The cells lie in pages picked by the character's
 * high byte and made on demand, so a character without a cell has width 0. Measuring and drawing
 * read this state under m_lock, which the methods ending in Locked expect to be held already.
 */
#include "surface/fonts/ImageFont.h"

#include <algorithm>

namespace {

constexpr uint32_t kGreyByLuminance = 0xF;

// A marker pixel: an 8-bit value above 127; a 32-bit pixel of alpha above 127 whose red, green
// and blue add up to more than 127.
bool Marked(const SurfaceLockInfo& info, int32_t x, int32_t y) {
  // The index counts pixels, not bytes, so pitch is in pixels too; the 64-bit product cannot
  // overflow.
  const int64_t at = int64_t{y} * info.pitch + x;
  if (info.bitsPerPixel == 8) return static_cast<const uint8_t*>(info.pixels)[at] > 127;
  const uint32_t p = static_cast<const uint32_t*>(info.pixels)[at];
  // With alpha 255, grey 42 adds up to 126 and is unmarked, while grey 43 gives 129 and is marked.
  return (p >> 24) > 127 && ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) > 127;
}

}  // namespace

ImageFont::~ImageFont() {
  if (m_source) m_source->Release();
}

// The source reference stays; only the cells and the height go.
void ImageFont::ClearLocked() {
  for (auto& page : m_pages) page.reset();
  m_height = 0;
}

void ImageFont::Clear() {
  std::lock_guard<std::mutex> guard(m_lock);
  ClearLocked();
}

void ImageFont::SetCellLocked(unsigned short character, Cell cell) {
  std::unique_ptr<Page>& page = m_pages[character >> 8];
  if (!page) page.reset(new Page{});
  page->cells[character & 0xFF] = cell;
}

ImageFont::Cell ImageFont::CellLocked(unsigned short character) const {
  const std::unique_ptr<Page>& page = m_pages[character >> 8];
  return page ? page->cells[character & 0xFF] : Cell{0, 0};
}

ImageFont::Cell ImageFont::CellOf(unsigned short character) {
  std::lock_guard<std::mutex> guard(m_lock);
  return CellLocked(character);
}

bool ImageFont::Init(ISurface* surface, int32_t x0, int32_t y0, const unsigned short* characters, int32_t spacing,
                     bool convert) {
  std::lock_guard<std::mutex> guard(m_lock);
  ClearLocked();
  // Taken before the old reference is dropped, so passing the surface already held cannot free it
  // in between.
  if (surface) surface->AddRef();
  if (m_source) m_source->Release();
  m_source = surface;
  m_x0 = x0, m_y0 = y0, m_convert = convert;
  m_characters = TStringW(characters);
  SetSpacing(spacing);
  if (!surface) return false;
  // Comes before the lock, so that info describes the pixels that are then cut.
  if (convert) surface->ConvertTo8Bit(kGreyByLuminance);
  SurfaceLockInfo info{};
  if (!surface->Lock(&info, kSurfaceRead)) return false;
  const bool readable = (info.bitsPerPixel == 8 || info.bitsPerPixel == 32) && info.pixels && x0 >= 0 && y0 >= 0 &&
                        x0 < info.width && y0 < info.height;
  // CutLocked relies on x0 and y0 lying inside the picture, as it checks only the upper bounds
  // while scanning.
  if (readable) CutLocked(info, m_characters.Chars());
  surface->Unlock(&info, kSurfaceRead);
  return readable;
}

// The height: the run of marked pixels in column x0 below row y0, from its first marked pixel.
// The cells: along row y0 from offset 1 after x0, one run of marked pixels per character.
void ImageFont::CutLocked(const SurfaceLockInfo& info, const unsigned short* characters) {
  int32_t y = m_y0 + 1;
  while (y < info.height && !Marked(info, m_x0, y)) ++y;
  int32_t height = 0;
  while (y < info.height && Marked(info, m_x0, y)) ++y, ++height;
  m_height = height;

  const int32_t end = info.width - m_x0;
  int32_t j = 1;
  for (const unsigned short* c = characters; *c; ++c) {
    while (j < end && !Marked(info, m_x0 + j, m_y0)) ++j;
    // Characters left over when the runs end get no cell.
    if (j >= end) break;
    const int32_t s = j;
    while (j < end && Marked(info, m_x0 + j, m_y0)) ++j;
    // With x0 = 0 and columns 1 to 5 and 7 to 9 marked, the first two characters get {1, 5} and
    // {7, 3}. An unmarked pixel must part two runs, or they count as one. A repeated character
    // keeps its last cell.
    SetCellLocked(*c, Cell{m_x0 + s, j - s});
  }
}

int32_t ImageFont::GetHeight(const unsigned short* text, int32_t count) {
  int32_t h;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    h = m_height;
  }
  if (!text) return h;
  const int32_t n = textlayout::Length(text, count);
  const int64_t feeds = std::count(text, text + n, static_cast<unsigned short>('\n'));
  // Each line feed adds the height plus 1: height 10 with two feeds gives 10 + 2 * 11 = 32.
  return static_cast<int32_t>(std::min<int64_t>(h + feeds * (int64_t{h} + 1), INT32_MAX));
}

int32_t ImageFont::DrawGlyphs(ISurface* surface, const unsigned short* text, int32_t count, int32_t x, int32_t y,
                              uint32_t pixelFlags, uint32_t alphaFlags, uintptr_t colourOrRamp, int32_t extraPerSpace,
                              uint32_t opacity) {
  // Called without m_lock, since GetGlyphMetrics and DrawGlyph take it themselves and it cannot be
  // locked twice by one thread.
  return textlayout::DrawGlyphs(Font(), surface, text, count, x, y, pixelFlags, alphaFlags, colourOrRamp, extraPerSpace,
                                opacity) != 0;
}

GlyphMetrics* ImageFont::GetGlyphMetrics(GlyphMetrics* out, unsigned short character) {
  if (!out) return out;
  std::lock_guard<std::mutex> guard(m_lock);
  *out = GlyphMetrics{CellLocked(character).width, m_height};
  return out;
}

int32_t ImageFont::DrawGlyph(ISurface* surface, unsigned short character, int32_t x, int32_t y, uint32_t pixelFlags,
                             uint32_t alphaFlags, const uint32_t* ramp, uint32_t opacity) {
  ISurface* source;
  Cell cell;
  int32_t row, height;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    cell = CellLocked(character);
    source = m_source;
    row = m_y0 + 1, height = m_height;
    if (cell.width == 0 || !source) return 0;
    // Keeps the picture alive through the blit, which runs after the lock is gone, even if Init
    // replaces m_source meanwhile.
    source->AddRef();
  }
  // Without a surface nothing is drawn, but the width is still returned.
  if (surface)
    surface->Blit(x, y, cell.width, height, source, cell.column, row, pixelFlags, alphaFlags, opacity, ramp, nullptr,
                  nullptr);
  source->Release();
  return cell.width;
}

int32_t ImageFont::Describe(FontDesc* out, size_t size) {
  std::lock_guard<std::mutex> guard(m_lock);
  // A record smaller than FontDesc is left untouched.
  if (!out || !m_source || size < sizeof(FontDesc)) return kFontNoAnswer;
  *out = FontDesc{};
  out->kind = kFontImage;
  out->SetSurface(m_source);
  out->x0 = m_x0, out->y0 = m_y0, out->convert = m_convert, out->spacing = GetSpacing();
  out->characters = m_characters;
  return 0;
}
