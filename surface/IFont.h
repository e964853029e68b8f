// IFont: the head that both kinds of font share, image fonts whose glyphs are cells cut from a
// picture (IImageFont.h) and the desktop's own fonts rendered into glyph atlases
// (ISystemFontRenderer.h); FontDesc, the description a caller fills to ask the font manager for
// one (IFontManager.h); and TextLayoutFlags, the placement of laid-out text.
//
// Text is 16-bit (UTF-16 units, one glyph per unit); a count of -1 means the whole zero-terminated
// text. Glyphs are drawn with ISurface::Blit under the caller's PixelOpFlags and AlphaOpFlags
// through a 256-entry colour ramp: the "colour or ramp" argument is a plain ARGB colour, or, with
// kGlyphRampGiven in the AlphaOpFlags, the address of a ramp (pointer-sized for that reason).
//
// The run loop (MeasureRun, DrawGlyphs): carriage return goes back to x = 0 one line step (line
// height + 1) down; tab goes on to the next multiple of three space widths; other characters below
// 32 take a space width plus the character spacing; every other character its glyph's advance plus
// GetCharSpacing, drawn when the advance is not 0. The space width is the advance of character 0,
// or of the space character when character 0 has no glyph; with neither, a tab is a space.
//
// The layout (DrawText, MeasureText, MeasureHeight) breaks lines at spaces, backslashes and
// underscores (and always at a line feed), aligns, justifies (every line of a paragraph but its
// last), places the block vertically, and trims the last line that fits (at a character, at a
// pixel, or at a character with an ellipsis after it: U+2026 when the font has it, else three
// dots). Lines are line height + 1 apart.
//
// Threading: a font may be used by several threads at once; the layout keeps its state on the
// stack, glyph tables are built under the font's own lock, and drawing locks the surfaces through
// Blit.
//
// Ownership: counted; the Release that reaches 0 frees the font. A FontDesc holds one reference
// to its surface.
//
// Answers: QueryInterface answers -15 for every interface ID. Slots after the three IQorObject
// slots:
//   3 CharIndexAt(text, x)        the index of the character whose span holds pixel offset x, -1
//                                 for x < 0 or at or beyond the text's end
//   4 MeasureRun(text, count)     the run loop's width (of the last line after a carriage return)
//   5 GetHeight(text, count)      the line height (see the kinds for their text argument)
//   6 MeasureHeight(width, text, count)   the height of the text laid out in that width
//   7 DrawGlyphs(surface, text, count, x, y, pf, af, colourOrRamp, extraPerSpace, opacity)
//                                 the run loop drawn at (x, y) (drawing coordinates, the glyphs' top
//                                 left); extraPerSpace widens each space, 16.16; see the kinds
//   8 DrawText(out size, surface, text, count, rect, layout, pf, af, colourOrRamp, opacity)
//                                 the layout drawn within rect (pushed as a clip rectangle meanwhile);
//                                 out: the widest line and the height; the out pointer
//   9 MeasureText(out rect, text, count, rect, layout)   where DrawText would place the block
//   10 GetSpacing() 11 SetSpacing(spacing)   extra pixels between characters
//   12 GetGlyphMetrics(out, character)  {advance, height}; the out pointer
//   13 DrawGlyph(surface, character, x, y, pf, af, ramp, opacity)   the advance; see the kinds
//   14 GetCharSpacing(pointer into the text, spacing)   the extra space after that character
//   15 Describe(out description, size of the out record)   0, or -1 when the record is smaller
//                                 than a FontDesc or the font is not set up
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TString.h"
#include "surface/ISurface.h"

enum FontKind : int32_t { kFontImage = 1, kFontSystem = 2 };

// The -1 of the answers above: no such character, or no font to answer with.
constexpr int32_t kFontNoAnswer = -1;

// TextLayoutFlags, by the keyword names of the skin language.
enum TextLayoutFlag : int32_t {
  kTextLeft = 0,
  kTextRight = 1,
  kTextHCenter = 2,
  kTextHorizontal = 3,  // the field; 3 keeps both edges in MeasureText
  kTextHFull = 4,       // justify every line of a paragraph but its last
  kTextTop = 0,
  kTextVCenter = 8,
  kTextBottom = 0x10,
  kTextVFull = 0x18,  // the lines spread over the rectangle's height
  kTextVertical = 0x18,
  kTextTrimPixels = 0,
  kTextTrimChars = 0x20,
  kTextTrimEllipsis = 0x40,
  kTextTrim = 0x60,
  kTextSingleLine = 0x80,
};

// Glyph drawing bits of AlphaOpFlags that only the font layer reads (the surface ignores them).
inline constexpr uint32_t kGlyphRampGiven = 0x200000;     // the colour argument is a 256-entry ramp
inline constexpr uint32_t kGlyphRampToColour = 0x100000;  // a plain colour: ramp kind 1, else kind 2

inline uintptr_t GlyphRampArgument(const uint32_t* ramp) { return reinterpret_cast<uintptr_t>(ramp); }

struct GlyphMetrics {
  int32_t advance;
  int32_t height;
};

struct TextSize {
  int32_t width;
  int32_t height;
};

// The description of a font that callers fill and the cache keys on. Two descriptions are equal
// when both are system fonts of equal size, style flags, smoothing and face name (without regard
// to case), or both image fonts of the same surface, x0, y0, convert flag, spacing and characters
// (without regard to case).
struct FontDesc {
  int32_t kind = 0;
  TStringA faceName;            // system fonts
  int32_t size = 0;             // system fonts: the character height in pixels
  int32_t styleFlags = 0;       // system fonts: weight, family, italic, underline (ISystemFontRenderer.h)
  int32_t smoothing = 0;        // system fonts: rendered at three times the size and filtered down
  TStringW characters;          // image fonts: one character per glyph cell
  ISurface* surface = nullptr;  // image fonts: the picture, one reference held
  int32_t x0 = 0;               // image fonts: the start of the marker row
  int32_t y0 = 0;
  bool convert = false;  // image fonts: turn the picture into 8-bit grey first
  int32_t spacing = 0;   // image fonts

  FontDesc() = default;
  FontDesc(const FontDesc& other) { *this = other; }
  FontDesc& operator=(const FontDesc& other) {
    if (this == &other) return *this;
    if (other.surface) other.surface->AddRef();
    if (surface) surface->Release();
    kind = other.kind, faceName = other.faceName, size = other.size, styleFlags = other.styleFlags;
    smoothing = other.smoothing, characters = other.characters, surface = other.surface;
    x0 = other.x0, y0 = other.y0, convert = other.convert, spacing = other.spacing;
    return *this;
  }
  ~FontDesc() {
    if (surface) surface->Release();
  }
  // The surface to hold (a reference of its own; null lets go).
  void SetSurface(ISurface* s) {
    if (s) s->AddRef();
    if (surface) surface->Release();
    surface = s;
  }
};

class IFont : public IQorObject {
 public:
  virtual int32_t CharIndexAt(const unsigned short* text, int32_t x) = 0;
  virtual int32_t MeasureRun(const unsigned short* text, int32_t count) = 0;
  virtual int32_t GetHeight(const unsigned short* text, int32_t count) = 0;
  virtual int32_t MeasureHeight(int32_t width, const unsigned short* text, int32_t count) = 0;
  virtual int32_t DrawGlyphs(ISurface* surface, const unsigned short* text, int32_t count, int32_t x, int32_t y,
                             uint32_t pixelFlags, uint32_t alphaFlags, uintptr_t colourOrRamp, int32_t extraPerSpace,
                             uint32_t opacity) = 0;
  virtual TextSize* DrawText(TextSize* out, ISurface* surface, const unsigned short* text, int32_t count,
                             const TRect* rect, int32_t layout, uint32_t pixelFlags, uint32_t alphaFlags,
                             uintptr_t colourOrRamp, uint32_t opacity) = 0;
  virtual TRect* MeasureText(TRect* out, const unsigned short* text, int32_t count, const TRect* rect,
                             int32_t layout) = 0;
  virtual int32_t GetSpacing() = 0;
  virtual void SetSpacing(int32_t spacing) = 0;
  virtual GlyphMetrics* GetGlyphMetrics(GlyphMetrics* out, unsigned short character) = 0;
  virtual int32_t DrawGlyph(ISurface* surface, unsigned short character, int32_t x, int32_t y, uint32_t pixelFlags,
                            uint32_t alphaFlags, const uint32_t* ramp, uint32_t opacity) = 0;
  virtual int32_t GetCharSpacing(const unsigned short* at, int32_t spacing) = 0;
  virtual int32_t Describe(FontDesc* out, size_t size) = 0;

 protected:
  ~IFont() = default;
};
