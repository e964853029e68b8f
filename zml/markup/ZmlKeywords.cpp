/*
 * Pairs the markup's keywords with their values in file-local row arrays, wraps each array with
 * its element count, and publishes the wrappers under the names the header declares. Lookup walks
 * one such array from the top and stops at the first whole-word match. The blend words are spread
 * over eleven arrays, which kZmlBlendGroups lists in the order of the ZmlBlendGroup enum, since
 * the enum is its index. Some arrays hold flags that can be ORed and others hold codes that
 * cannot, so a new value has to fit its array's kind.
 */
#include "zml/markup/ZmlKeywords.h"

#include <iterator>

#include "framework/foundation/TextCompare.h"
#include "surface/IFont.h"
#include "toolkit/IElement.h"

namespace {

// A row of a blend table whose value has both words.
constexpr uint64_t Both(uint32_t pixelFlags, uint32_t alphaFlags) { return MakeBlendMode(pixelFlags, alphaFlags); }
// A row of the alpha groups, which live in the AlphaOpFlags word.
constexpr uint64_t High(uint32_t alphaFlags) { return MakeBlendMode(0, alphaFlags); }

// Separate bits, so words can be ORed: normal and hit give 1 | 4 = 5. No word names kZmlStateAll.
const ZmlKeyword kState[] = {
    {kZmlStateNormal, "normal", 0},
    {kZmlStateHover, "hover", 0},
    {kZmlStateHit, "hit", 0},
};

// Alternatives, not flags. Master is 0, so only Lookup's return value tells a match from an
// unknown word.
const ZmlKeyword kDockType[] = {
    {kZmlDockMaster, "master", 0},
    {kZmlDockSlave, "slave", 0},
};

// One bit per channel; the group words are sums of them: COLOR is 2 | 4 | 8 = 0xE, and PIXEL adds
// ALPHA for 0xF.
const ZmlKeyword kChannels[] = {
    {0x1, "ALPHA", 0}, {0x2, "RED", 0},    {0x4, "GREEN", 0}, {0x8, "BLUE", 0},
    {0xE, "COLOR", 0}, {0xE, "COLOUR", 0}, {0xE, "RGB", 0},   {0xF, "PIXEL", 0},
};

// The rows hold the bits to take away, not the mask that remains: NO_RED is 0x2, and clearing it
// from 0xF leaves 0xD.
const ZmlKeyword kNoChannels[] = {
    {0x1, "NO_ALPHA", 0}, {0x2, "NO_RED", 0},    {0x4, "NO_GREEN", 0}, {0x8, "NO_BLUE", 0},
    {0xE, "NO_COLOR", 0}, {0xE, "NO_COLOUR", 0}, {0xE, "NO_RGB", 0},   {0xF, "NO_PIXEL", 0},
};

// One operation number in bits 8-12, not flags: OR (0x100) ORed with AND (0x200) would read as
// NAND (0x300). The numbers 0 to 0x1E are each used, and the two spellings of COLORDODGE and
// COLORBURN bring the rows to 33. Row order is free here because no name occurs twice.
const ZmlKeyword kOperations[] = {
    {0x000, "COPY", 0},
    {0x100, "OR", 0},
    {0x200, "AND", 0},
    {0x300, "NAND", 0},
    {0x400, "NOR", 0},
    {0x500, "XOR", 0},
    {0x800, "SUBSRC", 0},
    {0x900, "SUBDST", 0},
    {0xA00, "ADD", 0},
    {0xB00, "SATSUBSRC", 0},
    {0xC00, "SATSUBDST", 0},
    {0xE00, "SATADD", 0},
    {0xF00, "COLORIZE", 0},
    {0x1000, "COLORIZE2X", 0},
    {0x1100, "INV_COLORIZE", 0},
    {0x1200, "INV_COLORIZE2X", 0},
    {0x1300, "NORM_COLORIZE", 0},
    {0x1400, "INV_NORM_COLORIZE", 0},
    {0x600, "AND_NDST", 0},
    {0x700, "AND_NSRC", 0},
    {0x1500, "MULTIPLY", 0},
    {0x1600, "SCREEN", 0},
    {0x1700, "OVERLAY", 0},
    {0x1800, "SOFTLIGHT", 0},
    {0x1900, "HARDLIGHT", 0},
    {0x1A00, "COLORDODGE", 0},
    {0x1A00, "COLOURDODGE", 0},
    {0x1B00, "COLORBURN", 0},
    {0x1B00, "COLOURBURN", 0},
    {0x1C00, "DARKEN", 0},
    {0x1D00, "LIGHTEN", 0},
    {0xD00, "DIFFERENCE", 0},
    {0x1E00, "EXCLUSION", 0},
};

// A two-bit field in bits 16-17, where the last row is the two before it together: 0x10000 |
// 0x20000 = 0x30000.
const ZmlKeyword kAlphaSource[] = {
    {0, "ALPHA_SRCNONE", 0},
    {0x10000, "ALPHA_SRCALPHA", 0},
    {0x20000, "ALPHA_SRCLUM", 0},
    {0x30000, "ALPHA_SRCLUMALPHA", 0},
};

const ZmlKeyword kSourceInversion[] = {
    {0, "ALPHA_SRCNOINVERT", 0},
    {0x800000, "ALPHA_SRCINVERT", 0},
};

// The same codes as kAlphaSource, eight bits higher; kDestInversion stands in the same relation to
// kSourceInversion.
const ZmlKeyword kAlphaDest[] = {
    {0, "ALPHA_DSTNONE", 0},
    {0x1000000, "ALPHA_DSTALPHA", 0},
    {0x2000000, "ALPHA_DSTLUM", 0},
    {0x3000000, "ALPHA_DSTLUMALPHA", 0},
};

// Bit 31 has to stay unsigned: widened to 64 bits from a negative int it would set the whole
// AlphaOpFlags word.
const ZmlKeyword kDestInversion[] = {
    {0, "ALPHA_DSTNOINVERT", 0},
    {0x80000000u, "ALPHA_DSTINVERT", 0},
};

// The codes go 0, 1, 2, 4; 3 has no name. High moves them to bits 32-34 of the row value.
const ZmlKeyword kAlphaCombine[] = {
    {High(0), "ALPHA_COMBINE_MUL", 0},
    {High(1), "ALPHA_COMBINE_ADD", 0},
    {High(2), "ALPHA_COMBINE_AVG", 0},
    {High(4), "ALPHA_COMBINE_SUBDST", 0},
};

const ZmlKeyword kAlphaInversion[] = {
    {High(0), "ALPHA_NOINVERT", 0},
    {High(0x80), "ALPHA_INVERT", 0},
};

// Codes again, not flags: PS (0x100) ORed with SATADD (0x200) would read as REPLACE (0x300).
const ZmlKeyword kBlendMethod[] = {
    {High(0x100), "ALPHA_BLEND_PS", 0},       {High(0x300), "ALPHA_BLEND_REPLACE", 0},
    {High(0x200), "ALPHA_BLEND_SATADD", 0},   {High(0), "ALPHA_BLEND_INTERP", 0},
    {High(0x400), "ALPHA_BLEND_DISSOLVE", 0},
};

// A layer mode: all four channels (0xF), the source's alpha (ALPHA_SRCALPHA, 0x10000), the
// operation of its name and the Photoshop-style blend (ALPHA_BLEND_PS); PS_DISSOLVE is a COPY
// that dissolves. PS_COLOR and PS_LUMINOSITY take the NORM_COLORIZE and INV_NORM_COLORIZE slots.
constexpr uint32_t kLayer = 0x1000F;
// Has to stay equal to the ALPHA_BLEND_PS row of kBlendMethod.
constexpr uint32_t kBlendPs = 0x100;
// Whole blend modes rather than parts of one. PS_MULTIPLY has the low word 0x1000F | 0x1500 =
// 0x1150F and the high word 0x100, together 0x1000001150F. BM_PIXELCOPY has neither the source
// alpha nor the PS blend.
const ZmlKeyword kLayerModes[] = {
    {Both(kLayer, kBlendPs), "PS_NORMAL", 0},
    {Both(kLayer | 0x1600, kBlendPs), "PS_SCREEN", 0},
    {Both(kLayer | 0x1500, kBlendPs), "PS_MULTIPLY", 0},
    {Both(kLayer | 0x1700, kBlendPs), "PS_OVERLAY", 0},
    {Both(kLayer, 0x400), "PS_DISSOLVE", 0},
    {Both(kLayer | 0x1800, kBlendPs), "PS_SOFTLIGHT", 0},
    {Both(kLayer | 0x1900, kBlendPs), "PS_HARDLIGHT", 0},
    {Both(kLayer | 0x1A00, kBlendPs), "PS_COLORDODGE", 0},
    {Both(kLayer | 0x1A00, kBlendPs), "PS_COLOURDODGE", 0},
    {Both(kLayer | 0x1B00, kBlendPs), "PS_COLORBURN", 0},
    {Both(kLayer | 0x1B00, kBlendPs), "PS_COLOURBURN", 0},
    {Both(kLayer | 0x1C00, kBlendPs), "PS_DARKEN", 0},
    {Both(kLayer | 0x1D00, kBlendPs), "PS_LIGHTEN", 0},
    {Both(kLayer | 0x0D00, kBlendPs), "PS_DIFFERENCE", 0},
    {Both(kLayer | 0x1E00, kBlendPs), "PS_EXCLUSION", 0},
    {Both(kLayer | 0x1300, kBlendPs), "PS_COLOR", 0},
    {Both(kLayer | 0x1400, kBlendPs), "PS_LUMINOSITY", 0},
    {kBlendPixelCopy, "BM_PIXELCOPY", 0},
};

// The toolkit's element states and its drag and resize codes (bits 12-15 hold one code, so ORing
// two codes gives a third: one such word per value is meant).
const ZmlKeyword kElementMode[] = {
    {kModeNone, "NONE", 0},         {kModeActive, "ACTIVE", 0},
    {kModeInactive, "INACTIVE", 0}, {kModeDragX, "DRAGX", 0},
    {kModeDragY, "DRAGY", 0},       {kModeDrag, "DRAG", 0},
    {kModePanX, "PANX", 0},         {kModePanY, "PANY", 0},
    {kModePan, "PAN", 0},           {kModeInputFocus, "INPUTFOCUS", 0},
    {kModeLeft, "LEFT", 0},         {kModeTopLeft, "TOPLEFT", 0},
    {kModeTop, "TOP", 0},           {kModeTopRight, "TOPRIGHT", 0},
    {kModeRight, "RIGHT", 0},       {kModeBottomRight, "BOTTOMRIGHT", 0},
    {kModeBottom, "BOTTOM", 0},     {kModeBottomLeft, "BOTTOMLEFT", 0},
};

// Numbers, so one word per value: tile (1) ORed with resize (2) would come out as resize_nocorner
// (3).
const ZmlKeyword kFillMode[] = {
    {kZmlFillOnce, "once", 0},
    {kZmlFillTile, "tile", 0},
    {kZmlFillResize, "resize", 0},
    {kZmlFillResizeNoCorner, "resize_nocorner", 0},
    {kZmlFillResizeCornerOnly, "resize_corneronly", 0},
    {kZmlFillStretch, "stretch", 0},
    {kZmlFillRotate, "rotate", 0},
    {kZmlFillRotateTile, "rotate_tile", 0},
};

// Since left and top are 0, ORing them in adds nothing: "left" with "v_center" gives the v_center
// value alone.
const ZmlKeyword kTextLayout[] = {
    {kTextLeft, "left", 0},
    {kTextRight, "right", 0},
    {kTextHCenter, "h_center", 0},
    {kTextVCenter, "v_center", 0},
    {kTextHFull, "h_full", 0},
    {kTextVFull, "v_full", 0},
    {kTextTop, "top", 0},
    {kTextBottom, "bottom", 0},
    {kTextTrimChars, "trim_chars", 0},
    {kTextTrimPixels, "trim_pixels", 0},
    {kTextTrimEllipsis, "trim_chars_w_ellipses", 0},
    {kTextSingleLine, "single_line_only", 0},
};

// Each word is a setting to apply by itself: light (1) ORed with normal (2) would turn into bold
// (3). Medium, strong and nounderline are second names for normal, bold and nonunderline.
const ZmlKeyword kFontStyle[] = {
    {kZmlStyleLight, "light", 0},
    {kZmlStyleNormal, "normal", 0},
    {kZmlStyleNormal, "medium", 0},
    {kZmlStyleBold, "bold", 0},
    {kZmlStyleBold, "strong", 0},
    {kZmlStyleProportional, "proportional", 0},
    {kZmlStyleNonProportional, "nonproportional", 0},
    {kZmlStyleSerifs, "serifs", 0},
    {kZmlStyleNoSerifs, "noserifs", 0},
    {kZmlStyleItalic, "italic", 0},
    {kZmlStyleNonItalic, "nonitalic", 0},
    {kZmlStyleUnderline, "underline", 0},
    {kZmlStyleNoUnderline, "nonunderline", 0},
    {kZmlStyleNoUnderline, "nounderline", 0},
    {kZmlStyleDefault, "default", 0},
};

// Orientation in the low bits, the animation kind (wrap or pingpong) in bit 8, the direction
// (forward or reverse) in bit 16.
const ZmlKeyword kOrientation[] = {
    {0, "none", 0},         {1, "horizontal", 0}, {2, "vertical", 0},      {0, "wrap", 0},
    {0x100, "pingpong", 0}, {0, "forward", 0},    {0x10000, "reverse", 0},
};

// Taking the array by reference lets the compiler deduce N, so a count cannot drift from its rows.
// The table keeps just the pointer, so the rows need static storage.
template <size_t N>
constexpr ZmlKeywordTable Table(const ZmlKeyword (&rows)[N]) {
  return {rows, static_cast<int>(N)};
}

// These counts are also written beside the declarations in the header; change both when a row is
// added.
static_assert(std::size(kState) == 3 && std::size(kDockType) == 2 && std::size(kElementMode) == 18 &&
                  std::size(kFillMode) == 8 && std::size(kTextLayout) == 12 && std::size(kFontStyle) == 15 &&
                  std::size(kOrientation) == 7,
              "keyword table sizes");
// 8 + 8 + 33 + 4 + 2 + 4 + 2 + 4 + 2 + 5 + 18 = 90. Only the sum is checked, so a row moved from
// one group to another passes.
static_assert(std::size(kChannels) + std::size(kNoChannels) + std::size(kOperations) + std::size(kAlphaSource) +
                      std::size(kSourceInversion) + std::size(kAlphaDest) + std::size(kDestInversion) +
                      std::size(kAlphaCombine) + std::size(kAlphaInversion) + std::size(kBlendMethod) +
                      std::size(kLayerModes) ==
                  90,
              "the blend groups hold 90 rows");

}  // namespace

// A linear scan. The word is bounded by length and needs no NUL, so a caller can pass a slice of a
// longer text.
bool ZmlKeywordTable::Lookup(const ZmlKeyword* rows, int count, const unsigned short* word, int length, uint64_t* out) {
  if (!rows || !word || length <= 0) return false;
  for (int r = 0; r < count; ++r) {
    const char* name = rows[r].name;
    // Declared outside the loop because the number of matched characters decides the match
    // afterwards.
    int i = 0;
    while (i < length && name[i] && FoldTextCase(word[i]) == FoldTextCase(static_cast<unsigned char>(name[i]))) ++i;
    // Both ends must be reached. COLOR against COLORIZE uses up the word but not the name;
    // COLORIZE against COLOR uses up the name but not the word.
    if (i == length && name[i] == 0) {
      // A null out makes this a plain membership test.
      if (out) *out = rows[r].value;
      return true;
    }
  }
  return false;
}

// The header's extern declarations give these const objects external linkage; without them they
// would be private to this unit.
const ZmlKeywordTable kZmlStateKeywords = Table(kState);
const ZmlKeywordTable kZmlDockTypeKeywords = Table(kDockType);
const ZmlKeywordTable kZmlElementModeKeywords = Table(kElementMode);
const ZmlKeywordTable kZmlFillModeKeywords = Table(kFillMode);
const ZmlKeywordTable kZmlTextLayoutKeywords = Table(kTextLayout);
const ZmlKeywordTable kZmlFontStyleKeywords = Table(kFontStyle);
const ZmlKeywordTable kZmlOrientationKeywords = Table(kOrientation);
// Must match ZmlBlendGroup entry by entry. The enum fixes the array size, so an omitted last entry
// would still compile and become a null table in which Lookup finds nothing.
const ZmlKeywordTable kZmlBlendGroups[kZmlBlendGroupCount] = {
    Table(kChannels),        Table(kNoChannels),  Table(kOperations),    Table(kAlphaSource),
    Table(kSourceInversion), Table(kAlphaDest),   Table(kDestInversion), Table(kAlphaCombine),
    Table(kAlphaInversion),  Table(kBlendMethod), Table(kLayerModes),
};
