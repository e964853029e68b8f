// The raster kind of ZmlDrawingElements.h: an image of the package (a PSD layer, the composite, or
// another image) drawn into the placed rectangle by its fill mode:
//
//   once       one copy at the rectangle's left-top, the image shifted by "source_offset"
//   tile       copies of "tile_size" (default the image's size) across and down the rectangle
//   resize     the corners of "outer_rect" outside "inner_rect" unscaled at the rectangle's
//              corners, the edge strips repeated between them (resize_nocorner: without the
//              corners; resize_corneronly: the corners alone); the middle is not drawn
//   stretch    the image stretched over the rectangle ("interpolate": bilinear)
//   rotate     the image turned by the draw state's angle and scaled by its zoom / sqrt 2 about
//              "source_center_*" put on "center_*" (rotate_tile also tiles the source)
//
// An image of "num_frames" frames side by side ("frame_width", default the width divided by the
// frames) shows the frame of the draw state's time (whole numbers are full cycles; a time of
// exactly 1, 2 ... the last frame); "blend_frames" blends the next frame in by the fraction between
// them on the drawing thread's scratch surface. "force8bit" keeps one channel (alpha, red, green,
// blue or intensity) as an 8-bit image drawn through the "palette".
//
// The frame is given to the copies as a source rectangle of their own: the image itself is never
// clipped, so windows drawing one style on several threads share it only for reading.
#include <cmath>

#include "framework/foundation/NumberCasts.h"
#include "ioworks/archives/IArchiveSource.h"
#include "ioworks/xml/IXmlElement.h"
#include "surface/ISurface.h"
#include "zml/markup/IZmlInterfaceDefinition.h"
#include "zml/markup/ThreadScratchSurface.h"
#include "zml/markup/ZmlAttributes.h"
#include "zml/markup/ZmlDrawingElements.h"
#include "zml/markup/ZmlErrors.h"
#include "zml/markup/ZmlImageSource.h"
#include "zml/markup/ZmlNames.h"
#include "zml/markup/ZmlValues.h"

namespace {

constexpr uint32_t kBilinear = 0x10000;     // AlphaOpFlags: sampled copies interpolate
constexpr uint32_t kWrapSource = 0x20000;   // AlphaOpFlags: rotated copies tile the source
constexpr uint32_t kConstantAlpha = 0x1000;  // AlphaOpFlags: the call's opacity scales the alpha
constexpr uint32_t kAllChannels = 0xF;       // PixelOpFlags: a plain copy of the four channels
// The most copies one tiled or repeated drawing makes: more than any surface can show.
constexpr int kMaxCopies = 1 << 16;

bool IsEmpty(const TRect& r) { return r.left >= r.right || r.top >= r.bottom; }
TRect Intersect(const TRect& a, const TRect& b) {
  return TRect{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
               a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
}

// What a draw copies from: a surface and the rectangle of it that is the image (a frame).
struct SourceView {
  ISurface* surface;
  TRect frame;
  int32_t Width() const { return frame.right - frame.left; }
  int32_t Height() const { return frame.bottom - frame.top; }
};

class RasterElement final : public ZmlDrawingElement {
 public:
  bool Parse(IZmlInterfaceDefinition* definition, IXmlElement* element, BlendMode defaultMode) override;
  bool Paint(const TRectF& placed, ISurface* surface, const ZmlDrawState& state, uint32_t alpha) override;

 private:
  ~RasterElement() override {
    if (m_image) m_image->Release();
  }
  void ReadForce8Bit(IXmlElement* element);
  // The frame the draw state's time shows; false when it is empty. With blend_frames the frame
  // and the next are composed on the scratch surface, which becomes the source.
  bool PickFrame(const ZmlDrawState& state, SourceView* view) const;
  bool PaintOnce(const TRect& dest, ISurface* target, const SourceView& view, uint32_t alpha) const;
  bool PaintTiled(const TRect& dest, ISurface* target, const SourceView& view, uint32_t alpha) const;
  bool PaintResized(const TRect& dest, ISurface* target, const SourceView& view, uint32_t alpha) const;
  bool PaintRotated(const TRect& dest, ISurface* target, const SourceView& view, const ZmlDrawState& state,
                    uint32_t alpha) const;
  // One copy of w x h at (x, y) from (sx, sy) of the view, cut to the view's frame (outside the
  // frame there is nothing to read).
  bool Copy(ISurface* target, int32_t x, int32_t y, int32_t w, int32_t h, const SourceView& view, int32_t sx,
            int32_t sy, uint32_t alpha) const;
  // Copies of the w x h piece at (sx, sy) of the view from (x, y) on by (dx, dy) steps while they
  // start within band, clipped to band.
  bool Repeat(ISurface* target, const TRect& band, int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t w, int32_t h,
              const SourceView& view, int32_t sx, int32_t sy, uint32_t alpha) const;
  const uint32_t* Table() const { return m_palette ? m_palette->entries : nullptr; }

  ISurface* m_image = nullptr;  // counted
  TPoint m_sourceOffset{0, 0};
  TRect m_inner{0, 0, 0, 0};
  TRect m_outer{0, 0, 0, 0};
  ZmlTileSize m_tile{0, 0};
  int32_t m_fillMode = kZmlFillOnce;
  std::unique_ptr<ZmlScalarCurve> m_angle, m_zoom, m_time;
  ZmlRelativePoint m_centre, m_sourceCentre;
  int32_t m_frames = 1;
  int32_t m_frameWidth = 0;
  bool m_blendFrames = false;
  QorPtr<ZmlPalette> m_palette;
  uint32_t m_interpolation = 0;
};

void RasterElement::ReadForce8Bit(IXmlElement* element) {
  const TString<unsigned short> text = ZmlAttributeText(element, "force8bit");
  if (text.IsEmpty()) return;
  static const struct {
    const char16_t* word;
    uint32_t mask;
  } kChannels[] = {{u"alpha", 1}, {u"red", 2}, {u"green", 4}, {u"blue", 8}, {u"intensity", 15}};
  uint32_t mask = 0;
  for (const auto& c : kChannels)
    if (ZmlSameName(text.Chars(), W(c.word))) mask = c.mask;
  if (mask == 0) {
    ZmlReportError(element, u"force8bit=\"%s\"\nNot a valid 8bit conversion type.\n", text.Chars());
    return;
  }
  if (m_image) m_image->ConvertTo8Bit(mask);
}

bool RasterElement::Parse(IZmlInterfaceDefinition* definition, IXmlElement* element, BlendMode defaultMode) {
  if (!ParseCommon(definition, element, defaultMode)) return false;
  const TString<unsigned short> source = ZmlAttributeText(element, "source");
  if (source.HasNonBlank()) {
    if (m_image) m_image->Release();
    m_image = nullptr;
    QorPtr<IArchiveSource> archive;
    if (definition) definition->GetArchive(reinterpret_cast<IArchiveSource**>(archive.Out()));
    if (!ZmlLoadImage(source.Chars(), archive.Get(), element, &m_image, ZmlReport::kReport)) return false;
  }
  TPointF offset{0, 0};
  if (ZmlReadPointAttribute(element, "source_offset", &offset, ZmlReport::kReport, definition))
    m_sourceOffset = TPoint{TruncateToInt32(offset.x), TruncateToInt32(offset.y)};
  TRect bounds{0, 0, 0, 0};
  if (m_image) m_image->GetBounds(&bounds);
  const ZmlTileSize imageSize{bounds.right - bounds.left, bounds.bottom - bounds.top};
  m_fillMode = ZmlReadFillMode(element, &m_inner, &m_outer, &m_tile, imageSize, definition);
  const bool rotating = m_fillMode == kZmlFillRotate || m_fillMode == kZmlFillRotateTile;
  if ((m_fillMode == kZmlFillStretch || rotating) && ZmlReadBoolAttribute(element, "interpolate", false))
    m_interpolation = kBilinear;
  if (rotating) {
    m_angle = ZmlReadScalarMap(definition, element, "angle", 0);
    m_zoom = ZmlReadScalarMap(definition, element, "zoom", 1);
    m_centre.Read(element, "center_offset", "center_alignment", definition);
    m_sourceCentre.Read(element, "source_center_offset", "source_center_alignment", definition);
  }
  m_placement.Read(element, "offset", "alignment", definition);
  ReadForce8Bit(element);
  const bool eightBit = m_image && !m_image->Is32Bit();
  m_palette = ZmlReadPaletteAttribute(element, definition,
                                      eightBit ? ZmlPaletteDefault::kForce : ZmlPaletteDefault::kNone);
  if (!m_palette) m_palette = ZmlDefaultPalette();
  m_blendFrames = ZmlReadBoolAttribute(element, "blend_frames", false);
  m_frames = element->GetAttributeLong("num_frames", 1);
  m_frameWidth = element->GetAttributeLong("frame_width", 0);
  if (m_frameWidth == 0 && m_frames > 0) m_frameWidth = imageSize.width / m_frames;
  m_time = ZmlReadScalarMap(definition, element, "anim_time", 0);
  return true;
}

bool RasterElement::PickFrame(const ZmlDrawState& state, SourceView* view) const {
  TRect bounds{0, 0, 0, 0};
  m_image->GetBounds(&bounds);
  view->surface = m_image;
  view->frame = TRect{0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top};
  if (m_frames <= 1) return !IsEmpty(view->frame);
  double f = std::fmod(double(state.time), 1.0);
  if (f < 0) f += 1;
  if (!(f >= 0)) f = 0;  // a time that is not a number shows the first frame
  int32_t index = TruncateToInt32(m_frames * f);
  if (index >= m_frames) index = m_frames - 1;
  if (f == 0 && state.time != 0 && !m_blendFrames) index = m_frames - 1;
  auto frameAt = [&](int32_t i) {
    const int64_t left = int64_t{m_frameWidth} * i;
    return Intersect(TRect{TruncateToInt32(double(left)), 0, TruncateToInt32(double(left) + m_frameWidth),
                           view->frame.bottom},
                     view->frame);
  };
  const TRect frame = frameAt(index);
  if (IsEmpty(frame)) return false;
  const double g = m_frames * f - index;
  if (!m_blendFrames || !(g > 0)) {
    view->frame = frame;
    return true;
  }
  // The frame and the next one composed on this thread's scratch surface.
  ISurface* scratch = kRasterFrameScratch.Get();
  if (!scratch) return false;
  const int32_t w = frame.right - frame.left, h = frame.bottom - frame.top;
  TRect held{0, 0, 0, 0};
  scratch->GetBounds(&held);
  if (held.right - held.left < w || held.bottom - held.top < h || scratch->Is32Bit() != m_image->Is32Bit()) {
    if (!scratch->CreateSized(w, h, !m_image->Is32Bit())) return false;
  }
  const TRect whole{0, 0, w, h};
  scratch->SetClip(&whole);
  const TRect next = frameAt(index + 1 < m_frames ? index + 1 : 0);
  scratch->Blit(0, 0, w, h, m_image, frame.left, frame.top, kAllChannels, 0, 256, nullptr, nullptr, nullptr);
  scratch->Blit(0, 0, w, h, m_image, next.left, next.top, kAllChannels, kConstantAlpha,
                static_cast<uint32_t>(TruncateToInt32(g * 256)), nullptr, nullptr, nullptr);
  view->surface = scratch;
  view->frame = whole;
  return true;
}

bool RasterElement::Copy(ISurface* target, int32_t x, int32_t y, int32_t w, int32_t h, const SourceView& view,
                         int32_t sx, int32_t sy, uint32_t alpha) const {
  if (sx < 0) {
    x = TruncateToInt32(double(x) - sx), w = TruncateToInt32(double(w) + sx), sx = 0;
  }
  if (sy < 0) {
    y = TruncateToInt32(double(y) - sy), h = TruncateToInt32(double(h) + sy), sy = 0;
  }
  if (w > view.Width() - sx) w = view.Width() - sx;
  if (h > view.Height() - sy) h = view.Height() - sy;
  if (w <= 0 || h <= 0) return false;
  return target->Blit(x, y, w, h, view.surface, view.frame.left + sx, view.frame.top + sy, PixelFlags(),
                      AlphaFlags(), alpha, Table(), nullptr, nullptr);
}

bool RasterElement::Repeat(ISurface* target, const TRect& band, int32_t x, int32_t y, int32_t dx, int32_t dy,
                           int32_t w, int32_t h, const SourceView& view, int32_t sx, int32_t sy,
                           uint32_t alpha) const {
  if (IsEmpty(band) || w <= 0 || h <= 0 || (dx <= 0 && dy <= 0)) return false;
  target->PushClipRect(&band, kRegionIntersect, true);
  bool drew = false;
  int copies = 0;
  for (int64_t cy = y; cy < band.bottom && copies < kMaxCopies; cy += dy > 0 ? dy : int64_t{1} << 40) {
    for (int64_t cx = x; cx < band.right && copies < kMaxCopies; cx += dx > 0 ? dx : int64_t{1} << 40, ++copies)
      drew = Copy(target, int32_t(cx), int32_t(cy), w, h, view, sx, sy, alpha) || drew;
  }
  target->PopClip(1);
  return drew;
}

bool RasterElement::PaintOnce(const TRect& d, ISurface* target, const SourceView& view, uint32_t alpha) const {
  return Copy(target, d.left, d.top, d.right - d.left, d.bottom - d.top, view, m_sourceOffset.x, m_sourceOffset.y,
              alpha);
}

bool RasterElement::PaintTiled(const TRect& d, ISurface* target, const SourceView& view, uint32_t alpha) const {
  const int32_t x = TruncateToInt32(double(d.left) + m_sourceOffset.x);
  const int32_t y = TruncateToInt32(double(d.top) + m_sourceOffset.y);
  return Repeat(target, d, x, y, m_tile.width, m_tile.height, m_tile.width, m_tile.height, view, 0, 0, alpha);
}

// With the outer rectangle (0, 0, ow, oh) and the inner one (il, it, ir, ib), the margins are il,
// it, ow - ir and oh - ib; the corners take them at the destination's corners, the edge strips the
// bands between.
bool RasterElement::PaintResized(const TRect& d, ISurface* target, const SourceView& view, uint32_t alpha) const {
  auto at = [](double v) { return TruncateToInt32(v); };
  const TRect& in = m_inner;
  const int32_t ow = m_outer.right, oh = m_outer.bottom;
  const int32_t rightMargin = at(double(ow) - in.right), bottomMargin = at(double(oh) - in.bottom);
  const int32_t left = at(double(d.left) + in.left), top = at(double(d.top) + in.top);
  const int32_t right = at(double(d.right) - rightMargin), bottom = at(double(d.bottom) - bottomMargin);
  bool drew = false;
  if (m_fillMode != kZmlFillResizeNoCorner) {
    drew = Copy(target, d.left, d.top, in.left, in.top, view, 0, 0, alpha) || drew;
    drew = Copy(target, right, d.top, rightMargin, in.top, view, in.right, 0, alpha) || drew;
    drew = Copy(target, d.left, bottom, in.left, bottomMargin, view, 0, in.bottom, alpha) || drew;
    drew = Copy(target, right, bottom, rightMargin, bottomMargin, view, in.right, in.bottom, alpha) || drew;
    if (m_fillMode == kZmlFillResizeCornerOnly) return drew;
  }
  const int32_t w = at(double(in.right) - in.left), h = at(double(in.bottom) - in.top);
  drew = Repeat(target, TRect{left, d.top, right, top}, left, d.top, w, 0, w, in.top, view, in.left, 0, alpha) || drew;
  drew = Repeat(target, TRect{left, bottom, right, d.bottom}, left, bottom, w, 0, w, bottomMargin, view, in.left,
                in.bottom, alpha) ||
         drew;
  drew = Repeat(target, TRect{d.left, top, left, bottom}, d.left, top, 0, h, in.left, h, view, 0, in.top, alpha) ||
         drew;
  drew = Repeat(target, TRect{right, top, d.right, bottom}, right, top, 0, h, rightMargin, h, view, in.right, in.top,
                alpha) ||
         drew;
  return drew;
}

bool RasterElement::PaintRotated(const TRect& d, ISurface* target, const SourceView& view, const ZmlDrawState& state,
                                 uint32_t alpha) const {
  const TRectF destF{double(d.left), double(d.top), double(d.right), double(d.bottom)};
  const TRectF frameF{double(view.frame.left), double(view.frame.top), double(view.frame.right),
                      double(view.frame.bottom)};
  const TPointF centre = m_centre.Resolve(destF);
  const TPointF sourceCentre = m_sourceCentre.Resolve(frameF);
  const double zoom = state.zoom / std::sqrt(2.0);
  const TPointF scale{zoom, zoom};
  uint32_t alphaFlags = AlphaFlags() | m_interpolation;
  if (m_fillMode == kZmlFillRotateTile) alphaFlags |= kWrapSource;
  return target->BlitTransformed(&d, &view.frame, view.surface, &centre, &sourceCentre, state.angle * 0.017453292,
                                 &scale, PixelFlags(), alphaFlags, alpha, Table(), nullptr, nullptr);
}

bool RasterElement::Paint(const TRectF& placed, ISurface* target, const ZmlDrawState& state, uint32_t alpha) {
  if (!m_image) return false;
  const TRect d = ZmlTruncate(placed);
  SourceView view{m_image, TRect{0, 0, 0, 0}};
  if (!PickFrame(state, &view)) return false;
  switch (m_fillMode) {
    case kZmlFillOnce:
      return PaintOnce(d, target, view, alpha);
    case kZmlFillTile:
      return PaintTiled(d, target, view, alpha);
    case kZmlFillResize:
    case kZmlFillResizeNoCorner:
    case kZmlFillResizeCornerOnly:
      return PaintResized(d, target, view, alpha);
    case kZmlFillStretch:
      return target->BlitStretched(&d, &view.frame, view.surface, PixelFlags(), AlphaFlags() | m_interpolation, alpha,
                                   Table(), nullptr, nullptr);
    case kZmlFillRotate:
    case kZmlFillRotateTile:
      return PaintRotated(d, target, view, state, alpha);
    default:
      return false;
  }
}

}  // namespace

ZmlDrawingElement* MakeRasterElement() { return new (std::nothrow) RasterElement; }
