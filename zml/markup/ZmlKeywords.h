// The keyword tables of the markup: the words skins write for flags, modes and blend operations
// (MULTIPLY and ALPHA_SRCALPHA for a blend mode, "resize" for a fill mode, h_center and v_center
// for a text layout) with their values. The parsers (ZmlValues.h) look words up in them, one
// keyword per attribute or several words ORed as flag words.
//
// Matching: a row matches a word when its name equals the whole word, in length and content,
// without regard to case; rows are tried in table order and the first match gives its value. Some
// values have two names (COLOR and COLOUR), some names share a value with another row of their
// table (top and left are both 0 in the text-layout table).
//
// Values: 64-bit; only the blend tables use the high word (AlphaOpFlags; the low word is the
// PixelOpFlags of every surface draw operation). The blend words name the bits of those two words;
// what the bits do belongs to the surface.
//
// Threading: constant tables and a pure look-up; any thread.
#pragma once

#include <cstdint>

struct ZmlKeyword {
  uint64_t value;
  const char* name;   // 8-bit, NUL-terminated
  uint32_t reserved;  // always 0
};

struct ZmlKeywordTable {
  const ZmlKeyword* rows;
  int count;

  // The first row (in table order) whose name equals the count characters of word without regard
  // to case; its value into *out. False (out untouched) when none does.
  static bool Lookup(const ZmlKeyword* rows, int count, const unsigned short* word, int length, uint64_t* out);
  bool Lookup(const unsigned short* word, int length, uint64_t* out) const {
    return Lookup(rows, count, word, length, out);
  }
};

// A BlendMode: PixelOpFlags in bits 0-31, AlphaOpFlags in bits 32-63.
using BlendMode = uint64_t;
constexpr BlendMode MakeBlendMode(uint32_t pixelFlags, uint32_t alphaFlags) {
  return (static_cast<uint64_t>(alphaFlags) << 32) | pixelFlags;
}
constexpr uint32_t PixelFlagsOf(BlendMode mode) { return static_cast<uint32_t>(mode); }
constexpr uint32_t AlphaFlagsOf(BlendMode mode) { return static_cast<uint32_t>(mode >> 32); }
// BM_PIXELCOPY: the plain copy of all four channels, the default blend mode of the markup.
constexpr BlendMode kBlendPixelCopy = 0xF;

// The state flags of drawing elements (normal 1, hover 2, hit 4) and their default: every state.
enum ZmlState : uint32_t { kZmlStateNormal = 1, kZmlStateHover = 2, kZmlStateHit = 4, kZmlStateAll = 7 };
// Dock point kinds.
enum ZmlDockType : uint32_t { kZmlDockMaster = 0, kZmlDockSlave = 1 };
// Fill modes of raster elements and shapes.
enum ZmlFillMode : int32_t {
  kZmlFillOnce = 0,
  kZmlFillTile = 1,
  kZmlFillResize = 2,
  kZmlFillResizeNoCorner = 3,
  kZmlFillResizeCornerOnly = 4,
  kZmlFillStretch = 5,
  kZmlFillRotate = 6,
  kZmlFillRotateTile = 7,
};
// The font-style words: each one style setting (ZmlApplyFontStyleWord), not a bit.
enum ZmlFontStyleWord : uint32_t {
  kZmlStyleLight = 1,
  kZmlStyleNormal = 2,
  kZmlStyleBold = 3,
  kZmlStyleProportional = 4,
  kZmlStyleNonProportional = 5,
  kZmlStyleSerifs = 6,
  kZmlStyleNoSerifs = 7,
  kZmlStyleItalic = 8,
  kZmlStyleNonItalic = 9,
  kZmlStyleUnderline = 10,
  kZmlStyleNoUnderline = 11,
  kZmlStyleDefault = 12,
};

// The tables, each with its row count.
extern const ZmlKeywordTable kZmlStateKeywords;        // 3: normal, hover, hit
extern const ZmlKeywordTable kZmlDockTypeKeywords;     // 2: master, slave
extern const ZmlKeywordTable kZmlElementModeKeywords;  // 18: NONE ... BOTTOMLEFT (the toolkit's ElementMode)
extern const ZmlKeywordTable kZmlFillModeKeywords;     // 8: once ... rotate_tile
extern const ZmlKeywordTable kZmlTextLayoutKeywords;   // 12: the font layer's TextLayoutFlags
extern const ZmlKeywordTable kZmlFontStyleKeywords;    // 15: light ... default
extern const ZmlKeywordTable
    kZmlOrientationKeywords;  // 7: none, horizontal, vertical, wrap, pingpong, forward, reverse

// The eleven blend groups, in the order the blend-mode parser tries them.
enum ZmlBlendGroup : int {
  kZmlBlendChannels,         // 8: ALPHA RED GREEN BLUE COLOR COLOUR RGB PIXEL (bits 0-3)
  kZmlBlendNoChannels,       // 8: NO_ALPHA ... NO_PIXEL (the same bits, cleared)
  kZmlBlendOperations,       // 33: COPY ... EXCLUSION (bits 8-12)
  kZmlBlendAlphaSource,      // 4: ALPHA_SRCNONE ... ALPHA_SRCLUMALPHA (bits 16-17)
  kZmlBlendSourceInversion,  // 2: ALPHA_SRCNOINVERT, ALPHA_SRCINVERT (bit 23)
  kZmlBlendAlphaDest,        // 4: ALPHA_DSTNONE ... ALPHA_DSTLUMALPHA (bits 24-25)
  kZmlBlendDestInversion,    // 2: ALPHA_DSTNOINVERT, ALPHA_DSTINVERT (bit 31)
  kZmlBlendAlphaCombine,     // 4: ALPHA_COMBINE_MUL ... ALPHA_COMBINE_SUBDST (high bits 0-2)
  kZmlBlendAlphaInversion,   // 2: ALPHA_NOINVERT, ALPHA_INVERT (high bit 7)
  kZmlBlendMethod,           // 5: ALPHA_BLEND_PS ... ALPHA_BLEND_DISSOLVE (high bits 8-10)
  kZmlBlendLayerModes,       // 18: PS_NORMAL ... PS_LUMINOSITY and BM_PIXELCOPY (whole values)
  kZmlBlendGroupCount,
};
extern const ZmlKeywordTable kZmlBlendGroups[kZmlBlendGroupCount];
