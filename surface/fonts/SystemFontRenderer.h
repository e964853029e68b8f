// SystemFontRenderer: the ISystemFontRenderer object (see surface/ISystemFontRenderer.h) on the
// platform's desktop fonts (platform/fonts/SystemFace.h).
//
// A glyph is rendered once, under the renderer's lock: its coverage is drawn into a scratch
// bitmap of its black box (the face's bitmap, and the underline row(s) across its advance), then
// filtered into an atlas cell of advance x drawn height: plainly 1 x 1 (the coverage as it is),
// smoothed 3 x 3 through the kernel 160 216 160 / 216 256 216 / 160 216 160. An atlas is an 8-bit
// surface 32 line heights wide (at most kMaxSurfaceSide) and one line height high, filled from the
// left; a glyph that does not fit the rest starts a new atlas, and the old one lives on in the
// glyphs placed in it. A rendering that fails is remembered: the glyph is not tried again.
//
// Threading: glyphs already tried are read without the lock (each record is published by its
// tried flag). Create replaces the face and drops the glyphs of the old one: it must not run while
// another thread draws with the same renderer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/IErrorStrings.h"
#include "platform/fonts/SystemFace.h"
#include "surface/ISystemFontRenderer.h"
#include "surface/fonts/TextLayout.h"

class Surface;

class SystemFontRenderer final : public FontHead<SystemFontRenderer, ISystemFontRenderer> {
 public:
  static constexpr Face kFaces[] = {Face::None()};

  SystemFontRenderer();

  int32_t GetHeight(const unsigned short* text, int32_t count) override;
  int32_t DrawGlyphs(ISurface* surface, const unsigned short* text, int32_t count, int32_t x, int32_t y,
                     uint32_t pixelFlags, uint32_t alphaFlags, uintptr_t colourOrRamp, int32_t extraPerSpace,
                     uint32_t opacity) override;
  GlyphMetrics* GetGlyphMetrics(GlyphMetrics* out, unsigned short character) override;
  int32_t DrawGlyph(ISurface* surface, unsigned short character, int32_t x, int32_t y, uint32_t pixelFlags,
                    uint32_t alphaFlags, const uint32_t* ramp, uint32_t opacity) override;
  int32_t GetCharSpacing(const unsigned short* at, int32_t spacing) override;
  int32_t Describe(FontDesc* out, size_t size) override;
  int32_t Create(const unsigned short* faceName, int32_t size, int32_t styleFlags, int32_t smoothing) override;
  int32_t GetInfo(TStringW* faceName, int32_t* size, int32_t* styleFlags, int32_t* smoothing) override;
  void FreeFont() override;
  bool IsSameFont(ISystemFontRenderer* other) override;

  // What tests look at: where a glyph was placed (a null atlas when it has none), how many
  // renderings were tried, the atlas width, the matched face's family.
  struct Placement {
    ISurface* atlas;
    int32_t column;
  };
  Placement PlacementOf(unsigned short character);
  int32_t RenderAttempts() const { return m_attempts.load(std::memory_order_relaxed); }
  int32_t AtlasWidth();
  std::string MatchedFamily();

  // The deleting destructor follows the interface's slots.
  virtual ~SystemFontRenderer();

 private:
  struct Glyph {
    Surface* atlas = nullptr;  // null: the glyph cannot be had
    int32_t column = 0, row = 0;
    int32_t a = 0, b = 0, c = 0;  // the bearings and the black box at the rendering size
    int32_t height = 0;           // at the rendering size
    int32_t advance = 0, drawnHeight = 0;
    std::atomic<bool> tried{false};
  };
  struct Page {
    Glyph glyphs[256];
  };

  // The glyph of a character, rendered on first use; null when it cannot be had (or before a font
  // is created, when nothing is rendered or remembered).
  const Glyph* Lookup(unsigned short character);
  int32_t RenderLocked(unsigned short character, Glyph* glyph);
  // The scratch bitmap filtered into a new cell of the current atlas; false when no atlas holds it.
  bool PlaceLocked(Glyph* glyph, const std::vector<uint8_t>& scratch, int32_t scratchWidth);
  bool NewAtlasLocked();
  void DropGlyphsLocked();
  bool Smoothed() const { return m_smoothing != 0; }

  std::mutex m_lock;
  std::atomic<Page*> m_pages[256] = {};
  Surface* m_atlas = nullptr;
  int32_t m_atlasNext = 0;
  IErrorStrings* m_errors = nullptr;
  std::unique_ptr<platform::fonts::SystemFace> m_face;
  std::atomic<bool> m_created{false};
  int32_t m_lineHeight = 0;  // at the rendering size
  TStringW m_faceName;
  int32_t m_size = 0, m_style = 0, m_smoothing = 0;
  std::atomic<int32_t> m_attempts{0};
};
