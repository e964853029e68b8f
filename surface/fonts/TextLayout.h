// TextLayout: the run loop and the layout that both kinds of font share (see surface/IFont.h),
// written once on the per-glyph slots of IFont (GetGlyphMetrics, DrawGlyph, GetCharSpacing,
// GetSpacing), and FontHead, the slots of the IFont head that every font answers through them.
//
// Threading: every function keeps its state on the stack and reads the font only through its
// slots, so it runs on any thread the font allows.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/foundation/QorObject.h"
#include "surface/IFont.h"

namespace textlayout {

// The text's length up to its terminator, at most count when count is not negative (never read
// beyond either).
int32_t Length(const unsigned short* text, int32_t count);

// The run loop: the width of the run (of its last line after a carriage return); with a surface
// each glyph is drawn through the ramp at its position, (x, y) the first glyph's top left.
int32_t RunLoop(IFont* font, ISurface* surface, const unsigned short* text, int32_t count, int32_t x, int32_t y,
                uint32_t pixelFlags, uint32_t alphaFlags, const uint32_t* ramp, int32_t extraPerSpace,
                uint32_t opacity);
// The run loop behind IFont::DrawGlyphs: a plain colour becomes its ramp first (kGlyphRampToColour
// chooses the kind), and the ramp stays valid while the run is drawn.
int32_t DrawGlyphs(IFont* font, ISurface* surface, const unsigned short* text, int32_t count, int32_t x, int32_t y,
                   uint32_t pixelFlags, uint32_t alphaFlags, uintptr_t colourOrRamp, int32_t extraPerSpace,
                   uint32_t opacity);
int32_t CharIndexAt(IFont* font, const unsigned short* text, int32_t x);

// The layout in rect: drawn when a surface is given (rect pushed as a clip rectangle meanwhile),
// else measured; the widest line and the height of the lines.
TextSize Layout(IFont* font, ISurface* surface, const unsigned short* text, int32_t count, const TRect& rect,
                int32_t layout, uint32_t pixelFlags, uint32_t alphaFlags, uintptr_t colourOrRamp, uint32_t opacity);
TRect MeasureText(IFont* font, const unsigned short* text, int32_t count, const TRect& rect, int32_t layout);
int32_t MeasureHeight(IFont* font, int32_t width, const unsigned short* text, int32_t count);

}  // namespace textlayout

// The slots of the IFont head that are the same for every font, and the spacing they read.
template <class Self, class Interface>
class FontHead : public QorObject<Self, Interface> {
 public:
  int32_t CharIndexAt(const unsigned short* text, int32_t x) override {
    return textlayout::CharIndexAt(Font(), text, x);
  }
  int32_t MeasureRun(const unsigned short* text, int32_t count) override {
    return textlayout::RunLoop(Font(), nullptr, text, count, 0, 0, 0, 0, nullptr, 0, 0);
  }
  int32_t MeasureHeight(int32_t width, const unsigned short* text, int32_t count) override {
    return textlayout::MeasureHeight(Font(), width, text, count);
  }
  TextSize* DrawText(TextSize* out, ISurface* surface, const unsigned short* text, int32_t count, const TRect* rect,
                     int32_t layout, uint32_t pixelFlags, uint32_t alphaFlags, uintptr_t colourOrRamp,
                     uint32_t opacity) override {
    const TextSize size = rect ? textlayout::Layout(Font(), surface, text, count, *rect, layout, pixelFlags, alphaFlags,
                                                    colourOrRamp, opacity)
                               : TextSize{0, 0};
    if (out) *out = size;
    return out;
  }
  TRect* MeasureText(TRect* out, const unsigned short* text, int32_t count, const TRect* rect,
                     int32_t layout) override {
    if (out && rect) *out = textlayout::MeasureText(Font(), text, count, *rect, layout);
    return out;
  }
  int32_t GetSpacing() override { return m_spacing.load(std::memory_order_relaxed); }
  void SetSpacing(int32_t spacing) override { m_spacing.store(spacing, std::memory_order_relaxed); }

 protected:
  IFont* Font() { return static_cast<Interface*>(static_cast<Self*>(this)); }

  std::atomic<int32_t> m_spacing{0};
};
