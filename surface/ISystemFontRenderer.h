// ISystemFontRenderer: text in one of the desktop's own fonts. Create finds the face that matches
// a face name, size and style flags (fontconfig's choice among the installed fonts, so a name the
// desktop lacks resolves to a metric-compatible face), and each glyph is rendered once, on first
// use, into an 8-bit coverage bitmap kept in shared 8-bit atlas surfaces, from which DrawGlyph
// blits it through a colour ramp. With smoothing the glyphs are rendered at three times the size
// and filtered down.
//
// Metrics: the line height is the face's ascent + descent (at three times the size when
// smoothing; GetHeight and the glyphs' height divide it as (h + 2) div 3). A glyph's advance is
// the width of its black box (B; (B + 2) div 3 when smoothing); the bearings between two
// characters, the next one's left bearing A and this one's right bearing C, come in through
// GetCharSpacing: A + C + spacing; when smoothing the whole step at three times the size,
// (B + C + A + 3 spacing + 1) div 3, less the advance (B + 2) div 3. A blank glyph (a space) has a
// black box of its whole advance.
//
// Style flags: bits 0-1 the weight (0 light 300, 1 regular 400, 2 and 3 extra bold 800); bit 2 a
// monospaced family, else bit 3 a sans-serif one, else serif; bit 4 italic (slanted when the face
// has no italic); bit 5 underline (drawn into each glyph from the face's metrics).
//
// Threading: any thread; glyphs are rendered and placed under the renderer's lock, glyphs already
// rendered are read without it.
//
// Ownership: counted; glyphs hold their atlases, which live as long as a glyph uses them.
//
// Answers: errors are the codes of the set "System Font Renderer" (below). The IFont
// head (IFont.h), with
//   5 GetHeight        -1 before a font is created; else the line height (the text is ignored)
//   7 DrawGlyphs       0 for a null text, else the run's width
//   8 DrawText         a null text answers the size (0, 0)
//   12 GetGlyphMetrics {advance, height}, the glyph rendered on demand; {0, 0} before a font is
//                      created or for a character the face cannot give
//   13 DrawGlyph       -1 for a character the face cannot give; else the advance
//   14 GetCharSpacing  -1 when this character's or the next one's glyph cannot be had (the text's
//                      end is no character: its bearing is 0)
//   15 Describe        -1 before a font is created; kind 2, face name, size, style, smoothing
// and its own slots:
//   16 Create(face name, size, style flags, smoothing)   0, or "couldn't initialize fonts" when the
//                      font libraries cannot start, "couldn't create requested font" when no face
//                      can be had for the name and a size of 1 to 1024 pixels (341 when smoothing)
//   17 GetInfo(out face name, out size, out style, out smoothing)   0, or -1 before a font is
//                      created; the name is written when its pointer is not null, each number only
//                      when it holds a non-zero value on entry (the caller marks what it wants)
//   18 FreeFont()      drops the face; the glyphs rendered stay
//   19 IsSameFont(other)  whether both hold the same face object (two renderers never do)
#pragma once

#include "surface/IFont.h"

// {57F933D9-B6BD-4E55-BE11-F98729D7598F}
inline constexpr Guid IID_SystemFontRenderer = {
    0x57F933D9, 0xB6BD, 0x4E55, {0xBE, 0x11, 0xF9, 0x87, 0x29, 0xD7, 0x59, 0x8F}};

enum SystemFontStyle : int32_t {
  kFontWeightLight = 0,
  kFontWeightRegular = 1,
  kFontWeightBold = 2,
  kFontWeightField = 3,
  kFontMono = 4,
  kFontSans = 8,
  kFontItalic = 0x10,
  kFontUnderline = 0x20,
};

// The "System Font Renderer" error set: X(position name, text), in position order from 0.
#define ZB_SYSTEM_FONT_ERRORS(X)                                             \
  X(kFontErrInit, "couldn't initialize fonts")                               \
  X(kFontErrCreate, "couldn't create requested font")                        \
  X(kFontErrNoGlyph, "glyph requested is not part of the current font")      \
  X(kFontErrNotRendered, "glyph requested is not be rendered into a bitmap") \
  X(kFontErrWrongCharacter, "you can't perform this action on this type of character")

inline constexpr const char kSystemFontErrorSetName[] = "System Font Renderer";

enum SystemFontErrorIndex : int {
#define ZB_SYSTEM_FONT_ERROR_POSITION(name, text) name,
  ZB_SYSTEM_FONT_ERRORS(ZB_SYSTEM_FONT_ERROR_POSITION)
#undef ZB_SYSTEM_FONT_ERROR_POSITION
      kSystemFontErrorCount
};

class ISystemFontRenderer : public IFont {
 public:
  virtual int32_t Create(const unsigned short* faceName, int32_t size, int32_t styleFlags, int32_t smoothing) = 0;
  virtual int32_t GetInfo(TStringW* faceName, int32_t* size, int32_t* styleFlags, int32_t* smoothing) = 0;
  virtual void FreeFont() = 0;
  virtual bool IsSameFont(ISystemFontRenderer* other) = 0;

 protected:
  ~ISystemFontRenderer() = default;
};
