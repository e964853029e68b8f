// RecordingFont: an IFont that records every text it is asked to draw (its rectangle, colour and
// blend flags) and measures every text as a fixed width and line height, or, given a real font,
// measures and draws through that one. Lives in its test: counted, never deleted by its count.
#pragma once

#include <cstdint>
#include <vector>

#include "surface/IFont.h"
#include "surface/ISurface.h"

namespace testsupport {

class RecordingFont final : public IFont {
 public:
  struct Drawn {
    TRect rect;
    uint32_t colour;
    uint32_t pixelFlags;
    uint32_t alphaFlags;
  };

  RecordingFont(int32_t width, int32_t height, IFont* through = nullptr)
      : m_width(width), m_height(height), m_through(through) {}

  int QueryInterface(const Guid&, void** out, bool, void*) override {
    if (out) *out = nullptr;
    return -15;
  }
  int AddRef() override { return 2; }
  int Release() override { return 1; }
  int32_t CharIndexAt(const unsigned short*, int32_t) override { return -1; }
  int32_t MeasureRun(const unsigned short* text, int32_t count) override {
    return m_through ? m_through->MeasureRun(text, count) : m_width;
  }
  int32_t GetHeight(const unsigned short* text, int32_t count) override {
    return m_through ? m_through->GetHeight(text, count) : m_height;
  }
  int32_t MeasureHeight(int32_t, const unsigned short*, int32_t) override { return m_height; }
  int32_t DrawGlyphs(ISurface*, const unsigned short*, int32_t, int32_t, int32_t, uint32_t, uint32_t, uintptr_t,
                     int32_t, uint32_t) override {
    return 0;
  }
  TextSize* DrawText(TextSize* out, ISurface* surface, const unsigned short* text, int32_t count, const TRect* rect,
                     int32_t layout, uint32_t pixelFlags, uint32_t alphaFlags, uintptr_t colour,
                     uint32_t opacity) override {
    drawn.push_back(Drawn{*rect, static_cast<uint32_t>(colour), pixelFlags, alphaFlags});
    if (m_through)
      return m_through->DrawText(out, surface, text, count, rect, layout, pixelFlags, alphaFlags, colour, opacity);
    return out;
  }
  TRect* MeasureText(TRect* out, const unsigned short*, int32_t, const TRect*, int32_t) override { return out; }
  int32_t GetSpacing() override { return 0; }
  void SetSpacing(int32_t) override {}
  GlyphMetrics* GetGlyphMetrics(GlyphMetrics* out, unsigned short) override { return out; }
  int32_t DrawGlyph(ISurface*, unsigned short, int32_t, int32_t, uint32_t, uint32_t, const uint32_t*,
                    uint32_t) override {
    return 0;
  }
  int32_t GetCharSpacing(const unsigned short*, int32_t) override { return 0; }
  int32_t Describe(FontDesc*, size_t) override { return 0; }

  std::vector<Drawn> drawn;

 private:
  int32_t m_width;
  int32_t m_height;
  IFont* m_through;
};

}  // namespace testsupport
