// ImageFont: the IImageFont object (see surface/IImageFont.h). Its cells lie at the columns the
// marker row marks: a run of marked pixels from offset s to e (from x0) is the cell of columns
// x0 + s to x0 + e - 1, drawn from those columns whatever x0 is.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "surface/IImageFont.h"
#include "surface/fonts/TextLayout.h"

class ImageFont final : public FontHead<ImageFont, IImageFont> {
 public:
  static constexpr Face kFaces[] = {Face::None()};

  struct Cell {
    int32_t column;  // the cell's first column in the picture (clip-relative)
    int32_t width;   // 0: no glyph
  };

  ImageFont() = default;

  int32_t GetHeight(const unsigned short* text, int32_t count) override;
  int32_t DrawGlyphs(ISurface* surface, const unsigned short* text, int32_t count, int32_t x, int32_t y,
                     uint32_t pixelFlags, uint32_t alphaFlags, uintptr_t colourOrRamp, int32_t extraPerSpace,
                     uint32_t opacity) override;
  GlyphMetrics* GetGlyphMetrics(GlyphMetrics* out, unsigned short character) override;
  int32_t DrawGlyph(ISurface* surface, unsigned short character, int32_t x, int32_t y, uint32_t pixelFlags,
                    uint32_t alphaFlags, const uint32_t* ramp, uint32_t opacity) override;
  int32_t GetCharSpacing(const unsigned short*, int32_t spacing) override { return spacing; }
  int32_t Describe(FontDesc* out, size_t size) override;
  bool Init(ISurface* surface, int32_t x0, int32_t y0, const unsigned short* characters, int32_t spacing,
            bool convert) override;
  void Clear() override;

  // The cell of a character (for tests).
  Cell CellOf(unsigned short character);

  // The deleting destructor follows the interface's slots.
  virtual ~ImageFont();

 private:
  struct Page {
    Cell cells[256];
  };
  void ClearLocked();
  Cell CellLocked(unsigned short character) const;
  void SetCellLocked(unsigned short character, Cell cell);
  // Cuts the cells and the height from the locked picture.
  void CutLocked(const SurfaceLockInfo& info, const unsigned short* characters);

  std::mutex m_lock;  // the table, the picture and the height
  std::unique_ptr<Page> m_pages[256];
  ISurface* m_source = nullptr;
  int32_t m_x0 = 0, m_y0 = 0;
  bool m_convert = false;
  TStringW m_characters;
  int32_t m_height = 0;
};
