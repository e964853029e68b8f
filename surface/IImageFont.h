// IImageFont: a font whose glyphs are cells of a picture (an 8-bit or 32-bit surface), for skins'
// bitmap lettering. The picture's marker row, row y0 from column x0 on, marks each cell as a run
// of marked pixels (8-bit: above 127; 32-bit: alpha above 127 and red + green + blue above 127);
// the characters string names the cells in order. The glyph height is the run of marked pixels in
// column x0 below row y0 (from its first marked pixel), and glyphs are the cells' columns from row
// y0 + 1 down.
//
// Threading: Init builds the table; afterwards any number of threads may measure and draw (the
// table is read under the font's lock, the surfaces are locked by Blit).
//
// Ownership: counted; the font holds its picture for its whole life.
//
// Answers: the IFont head (IFont.h), with
//   5 GetHeight        without text the height; with text the height plus (height + 1) per line feed
//                      among the first count characters
//   7 DrawGlyphs       1 when the run has a width, else 0
//   12 GetGlyphMetrics {cell width, height}: width 0 for a character without a cell, the height in
//                      every case
//   13 DrawGlyph       0 for a character without a cell; else its cell drawn at (x, y) through the
//                      ramp (an 8-bit picture is coloured through it) and the cell width
//   14 GetCharSpacing  the spacing argument (no kerning)
//   15 Describe        kind 1, the picture (referenced), x0, y0, convert, spacing, characters
// and its own slots:
//   16 Init(surface, x0, y0, characters, spacing, convert)   bool; with convert the caller's picture
//                      itself becomes 8-bit grey first; false, with an empty table, when the picture
//                      cannot be read or the marker row lies outside it
//   17 Clear()         no cells, height 0
#pragma once

#include "surface/IFont.h"

// {6B249F78-DD19-476E-A850-C42AA253F5C1}
inline constexpr Guid IID_ImageFont = {0x6B249F78, 0xDD19, 0x476E, {0xA8, 0x50, 0xC4, 0x2A, 0xA2, 0x53, 0xF5, 0xC1}};

class IImageFont : public IFont {
 public:
  virtual bool Init(ISurface* surface, int32_t x0, int32_t y0, const unsigned short* characters, int32_t spacing,
                    bool convert) = 0;
  virtual void Clear() = 0;

 protected:
  ~IImageFont() = default;
};
