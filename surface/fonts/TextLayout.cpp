#include "surface/fonts/TextLayout.h"

#include <algorithm>

#include "surface/draw/Geometry.h"
#include "surface/ramps/ColorRamps.h"
#include "toolkit/IRegion.h"

namespace textlayout {

namespace {

constexpr unsigned short kTab = 9;
constexpr unsigned short kLineFeed = 10;
constexpr unsigned short kCarriageReturn = 13;
constexpr unsigned short kSpace = ' ';
constexpr unsigned short kDot = '.';
constexpr unsigned short kEllipsis = 0x2026;

int32_t AdvanceOf(IFont* font, unsigned short c) {
  GlyphMetrics g{0, 0};
  font->GetGlyphMetrics(&g, c);
  return g.advance;
}

// What the run loop measures with, read once per call. Character 0 gives the space width and the
// line height; a font without a glyph for it (a system font, an image font whose string lacks it)
// takes the space character's, so neither the tab unit nor a control character's width is 0 where
// the font has a space.
struct RunMetrics {
  int32_t spaceWidth;
  int32_t tabUnit;     // three space widths; 0: a tab moves as a control character does
  int32_t lineHeight;  // h; lines are h + 1 apart
  int32_t spacing;

  explicit RunMetrics(IFont* font) {
    GlyphMetrics zero{0, 0}, space{0, 0};
    font->GetGlyphMetrics(&zero, 0);
    font->GetGlyphMetrics(&space, kSpace);
    spaceWidth = std::max(zero.advance != 0 ? zero.advance : space.advance, 0);
    tabUnit = 3 * spaceWidth;
    lineHeight = zero.height > 0    ? zero.height
                 : space.height > 0 ? space.height
                                    : std::max(font->GetHeight(nullptr, 0), 0);
    spacing = font->GetSpacing();
  }
  int32_t LineStep() const { return lineHeight + 1; }
};

// The pen across a run, one character at a time, by the run loop's rules.
class Pen {
 public:
  Pen(IFont* font, const RunMetrics& m, bool positiveSpacingOnly = false)
      : m_font(font), m_m(m), m_positiveOnly(positiveSpacingOnly) {}

  // Moves past the character at `at`: the advance of the glyph to draw at the old position, 0 when
  // nothing is drawn.
  int32_t Step(const unsigned short* at, int32_t extraPerSpace) {
    const unsigned short c = *at;
    if (c == kCarriageReturn) {
      x = 0;
      ++lines;
      return 0;
    }
    if (c == kTab && m_m.tabUnit > 0) {
      x = (geometry::FloorDiv(x, m_m.tabUnit) + 1) * m_m.tabUnit;
      return 0;
    }
    if (c < 32) {
      x += Spacing(at) + m_m.spaceWidth;
      return 0;
    }
    const int32_t advance = AdvanceOf(m_font, c);
    if (advance != 0) x += advance + Spacing(at);
    if (c == kSpace && extraPerSpace != 0) {
      // The extra width in 16.16, its fraction carried on to the next space.
      m_carry += extraPerSpace;
      x += m_carry >> 16;
      m_carry &= 0xFFFF;
    }
    return advance;
  }

  int64_t x = 0;
  int32_t lines = 0;  // carriage returns passed

 private:
  int32_t Spacing(const unsigned short* at) {
    const int32_t s = m_font->GetCharSpacing(at, m_m.spacing);
    return m_positiveOnly ? std::max(s, 0) : s;
  }

  IFont* m_font;
  const RunMetrics& m_m;
  bool m_positiveOnly;
  int64_t m_carry = 0;
};

int32_t RunWith(IFont* font, const RunMetrics& m, ISurface* surface, const unsigned short* text, int32_t n, int64_t x,
                int64_t y, uint32_t pixelFlags, uint32_t alphaFlags, const uint32_t* ramp, int32_t extraPerSpace,
                uint32_t opacity) {
  Pen pen(font, m);
  for (int32_t i = 0; i < n; ++i) {
    const int64_t at = pen.x;
    const int32_t advance = pen.Step(text + i, extraPerSpace);
    if (surface && advance != 0)
      font->DrawGlyph(surface, text[i], geometry::Clamp32(x + at),
                      geometry::Clamp32(y + int64_t{pen.lines} * m.LineStep()), pixelFlags, alphaFlags, ramp, opacity);
  }
  return geometry::Clamp32(pen.x);
}

int64_t WidthOf(IFont* font, const RunMetrics& m, const unsigned short* text, int32_t start, int32_t end) {
  Pen pen(font, m);
  for (int32_t i = start; i < end; ++i) pen.Step(text + i, 0);
  return pen.x;
}

bool BreaksAfter(unsigned short c) { return c == kSpace || c == '\\' || c == '_'; }

// ---- the layout ----

// What the layout measures with beyond the run loop: e = 3 advance('.') + 2, the ellipsis width.
struct LayoutMetrics {
  RunMetrics run;
  int32_t dotAdvance;
  int32_t ellipsisWidth;
  bool hasEllipsisGlyph;

  explicit LayoutMetrics(IFont* font)
      : run(font),
        dotAdvance(AdvanceOf(font, kDot)),
        ellipsisWidth(3 * dotAdvance + 2),
        hasEllipsisGlyph(AdvanceOf(font, kEllipsis) != 0) {}
};

enum class Stop { kEnd, kLineFeed, kNoFit };

// Characters from start added while the line's width stays within the limit.
struct Fit {
  int32_t stop;  // the first character not added
  Stop reason;
  int32_t lastBreakEnd;  // just after the last break opportunity added, or -1
};

Fit FitFrom(IFont* font, const RunMetrics& m, const unsigned short* text, int32_t n, int32_t start, int64_t limit) {
  Pen pen(font, m);
  Fit fit{start, Stop::kEnd, -1};
  for (int32_t i = start; i < n; ++i) {
    if (text[i] == kLineFeed) return Fit{i, Stop::kLineFeed, fit.lastBreakEnd};
    const int64_t before = pen.x;
    pen.Step(text + i, 0);
    if (pen.x > limit && pen.x > before) return Fit{i, Stop::kNoFit, fit.lastBreakEnd};
    if (BreaksAfter(text[i])) fit.lastBreakEnd = i + 1;
  }
  fit.stop = n;
  return fit;
}

struct Line {
  int32_t start = 0;
  int32_t end = 0;               // the characters of the line: [start, end)
  int32_t next = 0;              // where the next line starts
  bool lastOfParagraph = false;  // ended at a line feed or at the text's end: never justified
  bool ellipsis = false;
};

int32_t SkipSpaces(const unsigned short* text, int32_t n, int32_t i) {
  while (i < n && text[i] == kSpace) ++i;
  return i;
}

class LayoutPass {
 public:
  LayoutPass(IFont* font, ISurface* surface, const unsigned short* text, int32_t n, const TRect& rect, int32_t layout,
             uint32_t pixelFlags, uint32_t alphaFlags, const uint32_t* ramp, uint32_t opacity)
      : m_font(font),
        m_m(font),
        m_surface(surface),
        m_text(text),
        m_n(n),
        m_rect(rect),
        m_width(int64_t{rect.right} - rect.left),
        m_height(int64_t{rect.bottom} - rect.top),
        m_layout(layout),
        m_pixelFlags(pixelFlags),
        m_alphaFlags(alphaFlags),
        m_ramp(ramp),
        m_opacity(opacity) {}

  TextSize Run() {
    if (m_surface) PlaceVertically();
    int64_t widest = 0, height = 0;
    int64_t y16 = m_top * 65536;
    const int64_t step = m_m.run.LineStep();
    const bool single = (m_layout & kTextSingleLine) != 0;
    for (int32_t start = 0; start < m_n;) {
      // v_full: the gap before every line but the first, its fraction carried to the next one.
      const int64_t at16 = start > 0 ? y16 + m_gap16 : y16;
      const int64_t y = at16 >> 16;
      if (m_surface && y >= m_height) break;
      height += y - (y16 >> 16);
      const bool lastVisible = m_surface && y + step >= m_height;
      const Line line = Break(start, lastVisible || single);
      widest = std::max(widest, DrawLine(line, y));
      height += step;
      y16 = at16 + step * 65536;
      if (single || m_width < 1) break;
      start = line.next;
    }
    return TextSize{geometry::Clamp32(widest), geometry::Clamp32(height)};
  }

 private:
  // Vertical placement of the drawn block in the rectangle: the free space F below the measured
  // block, halved for v_center, whole for bottom, spread between the lines for v_full.
  void PlaceVertically() {
    const int32_t vertical = m_layout & kTextVertical;
    if (vertical == kTextTop) return;
    LayoutPass measure(m_font, nullptr, m_text, m_n, m_rect, m_layout, 0, 0, nullptr, 0);
    const int64_t block = measure.Run().height;
    const int64_t free = m_height - block;
    const int64_t lines = block / m_m.run.LineStep();
    if (vertical == kTextBottom) {
      m_top = std::max<int64_t>(free, 0);
    } else if (vertical == kTextVFull && lines >= 2) {
      m_gap16 = std::max<int64_t>(free * 65536 / (lines - 1), 0);
    } else {
      m_top = std::max<int64_t>(free / 2, 0);
    }
  }

  // The next line from start. A trimmed line (the last one that fits the rectangle, or the only
  // one) ends at its last fitting character instead of a break opportunity, one character later
  // with trim_pixels, and with an ellipsis after the characters that fit in the width less the
  // ellipsis when text remains.
  Line Break(int32_t start, bool trimmed) {
    Line line;
    line.start = start;
    if (m_width < 1) {
      line.end = start;
      line.next = m_n;
      line.ellipsis = (m_layout & kTextTrim) == kTextTrimEllipsis;
      return line;
    }
    const Fit fit = FitFrom(m_font, m_m.run, m_text, m_n, start, m_width);
    const bool textRemains = fit.reason == Stop::kNoFit || (fit.reason == Stop::kLineFeed && fit.stop + 1 < m_n);
    if (trimmed && (m_layout & kTextTrim) == kTextTrimEllipsis && textRemains) {
      line.end = FitFrom(m_font, m_m.run, m_text, m_n, start, m_width - m_m.ellipsisWidth).stop;
      line.next = m_n;
      line.ellipsis = true;
      return line;
    }
    if (trimmed && fit.reason == Stop::kNoFit) {
      line.end = (m_layout & kTextTrim) == kTextTrimPixels ? fit.stop + 1 : fit.stop;
      line.next = line.end;
      return line;
    }
    switch (fit.reason) {
      case Stop::kEnd:
        line.end = line.next = m_n;
        line.lastOfParagraph = true;
        break;
      case Stop::kLineFeed:
        line.end = fit.stop;
        line.next = fit.stop + 1;
        line.lastOfParagraph = true;
        break;
      case Stop::kNoFit:
        if (m_text[fit.stop] == kSpace) {
          line.end = fit.stop;  // a space that does not fit is the break itself
          line.next = SkipSpaces(m_text, m_n, fit.stop);
        } else if (fit.lastBreakEnd > start) {
          line.end = fit.lastBreakEnd;
          line.next = SkipSpaces(m_text, m_n, fit.lastBreakEnd);
        } else {
          // Without a break opportunity the line ends at its last fitting character; a character
          // wider than the whole line stands on a line of its own.
          line.end = std::max(fit.stop, start + 1);
          line.next = line.end;
        }
        break;
    }
    return line;
  }

  // Draws a line at row y of the block (when drawing) and answers its width: trailing spaces are
  // not counted, the ellipsis is.
  int64_t DrawLine(const Line& line, int64_t y) {
    int32_t end = line.end;
    while (end > line.start && m_text[end - 1] == kSpace) --end;
    int64_t width = WidthOf(m_font, m_m.run, m_text, line.start, end);
    if (m_surface) {
      const int64_t top = int64_t{m_rect.top} + y;
      const int64_t x = (m_layout & kTextHFull) && !line.lastOfParagraph && !line.ellipsis
                            ? Justify(line.start, end, width, top)
                            : Align(line, end, width, top);
      if (line.ellipsis) DrawEllipsis(x + width, top);
    }
    if (line.ellipsis) width += m_m.ellipsisWidth;
    return width;
  }

  int64_t Align(const Line& line, int32_t end, int64_t width, int64_t top) {
    int64_t x = 0;
    const int32_t horizontal = m_layout & kTextHorizontal;
    if (horizontal == kTextRight) x = m_width - width;
    if (horizontal == kTextHCenter) x = (m_width - width + 1) / 2;
    if (line.ellipsis && (horizontal == kTextRight || horizontal == kTextHCenter))
      x = std::max<int64_t>(x - m_m.ellipsisWidth, 0);
    Draw(line.start, end - line.start, x, top, 0);
    return x;
  }

  // h_full: a line with spaces whose free width is below 6 pixels per space widens its spaces;
  // otherwise the free width is spread over the gaps between its characters (each drawn alone),
  // and a line of one character is centred.
  int64_t Justify(int32_t start, int32_t end, int64_t width, int64_t top) {
    const int64_t free = std::max<int64_t>(m_width - width, 0);
    const int64_t spaces = std::count(m_text + start, m_text + end, kSpace);
    if (spaces > 0 && free < 6 * spaces) {
      Draw(start, end - start, 0, top, geometry::Clamp32(free * 65536 / spaces));
      return 0;
    }
    const int64_t chars = end - start;
    if (chars <= 1) {
      const int64_t x = free / 2;
      Draw(start, end - start, x, top, 0);
      return x;
    }
    const int64_t gap16 = free * 65536 / (chars - 1);
    Pen pen(m_font, m_m.run);
    int64_t l16 = 0;
    for (int32_t i = start; i < end; ++i) {
      const int64_t before = pen.x;
      pen.Step(m_text + i, 0);
      Draw(i, 1, l16 >> 16, top, 0);
      l16 += gap16 + (pen.x - before) * 65536;
    }
    return 0;
  }

  void DrawEllipsis(int64_t x, int64_t top) {
    if (m_m.hasEllipsisGlyph) {
      static const unsigned short kGlyph[] = {kEllipsis, 0};
      RunWith(m_font, m_m.run, m_surface, kGlyph, 1, int64_t{m_rect.left} + x, top, m_pixelFlags, m_alphaFlags, m_ramp,
              0, m_opacity);
      return;
    }
    static const unsigned short kDotText[] = {kDot, 0};
    for (int k = 0; k < 3; ++k)
      RunWith(m_font, m_m.run, m_surface, kDotText, 1, int64_t{m_rect.left} + x + k * (m_m.dotAdvance + 1), top,
              m_pixelFlags, m_alphaFlags, m_ramp, 0, m_opacity);
  }

  void Draw(int32_t start, int32_t count, int64_t x, int64_t top, int32_t extraPerSpace) {
    RunWith(m_font, m_m.run, m_surface, m_text + start, count, int64_t{m_rect.left} + x, top, m_pixelFlags,
            m_alphaFlags, m_ramp, extraPerSpace, m_opacity);
  }

  IFont* m_font;
  LayoutMetrics m_m;
  ISurface* m_surface;
  const unsigned short* m_text;
  int32_t m_n;
  TRect m_rect;
  int64_t m_width, m_height;
  int32_t m_layout;
  uint32_t m_pixelFlags, m_alphaFlags;
  const uint32_t* m_ramp;
  uint32_t m_opacity;
  int64_t m_top = 0;    // the block's first row in the rectangle
  int64_t m_gap16 = 0;  // v_full: extra space between lines, 16.16
};

// The ramp a drawing uses: the caller's, or the one made from its plain colour.
const uint32_t* RampFor(uint32_t* alphaFlags, uintptr_t colourOrRamp) {
  if (*alphaFlags & kGlyphRampGiven) return reinterpret_cast<const uint32_t*>(colourOrRamp);
  const int32_t kind = *alphaFlags & kGlyphRampToColour ? kRampToColour : kRampAlpha;
  *alphaFlags |= kGlyphRampGiven;
  return ColorRamps::Instance().GetRamp(static_cast<uint32_t>(colourOrRamp), kind);
}

}  // namespace

int32_t Length(const unsigned short* text, int32_t count) {
  if (!text) return 0;
  int32_t n = 0;
  while ((count < 0 || n < count) && text[n] != 0 && n < INT32_MAX) ++n;
  return n;
}

int32_t RunLoop(IFont* font, ISurface* surface, const unsigned short* text, int32_t count, int32_t x, int32_t y,
                uint32_t pixelFlags, uint32_t alphaFlags, const uint32_t* ramp, int32_t extraPerSpace,
                uint32_t opacity) {
  if (!text) return 0;
  const RunMetrics m(font);
  return RunWith(font, m, surface, text, Length(text, count), x, y, pixelFlags, alphaFlags, ramp, extraPerSpace,
                 opacity);
}

int32_t DrawGlyphs(IFont* font, ISurface* surface, const unsigned short* text, int32_t count, int32_t x, int32_t y,
                   uint32_t pixelFlags, uint32_t alphaFlags, uintptr_t colourOrRamp, int32_t extraPerSpace,
                   uint32_t opacity) {
  if (!surface)
    return RunLoop(font, nullptr, text, count, x, y, pixelFlags, alphaFlags, nullptr, extraPerSpace, opacity);
  ColorRamps::RampUse use(ColorRamps::Instance());
  const uint32_t* ramp = RampFor(&alphaFlags, colourOrRamp);
  return RunLoop(font, surface, text, count, x, y, pixelFlags, alphaFlags, ramp, extraPerSpace, opacity);
}

int32_t CharIndexAt(IFont* font, const unsigned short* text, int32_t x) {
  if (!text || x < 0) return kFontNoAnswer;
  const RunMetrics m(font);
  Pen pen(font, m, true);
  const int32_t n = Length(text, -1);
  for (int32_t i = 0; i < n; ++i) {
    const int64_t left = pen.x;
    pen.Step(text + i, 0);
    if (left <= x && x < pen.x) return i;
  }
  return kFontNoAnswer;
}

TextSize Layout(IFont* font, ISurface* surface, const unsigned short* text, int32_t count, const TRect& rect,
                int32_t layout, uint32_t pixelFlags, uint32_t alphaFlags, uintptr_t colourOrRamp, uint32_t opacity) {
  if (!text) return TextSize{0, 0};
  const int32_t n = Length(text, count);
  if (!surface) return LayoutPass(font, nullptr, text, n, rect, layout, 0, 0, nullptr, 0).Run();
  ColorRamps::RampUse use(ColorRamps::Instance());
  const uint32_t* ramp = RampFor(&alphaFlags, colourOrRamp);
  surface->PushClipRect(&rect, kRegionIntersect, true);
  const TextSize size = LayoutPass(font, surface, text, n, rect, layout, pixelFlags, alphaFlags, ramp, opacity).Run();
  surface->PopClip(1);
  return size;
}

TRect MeasureText(IFont* font, const unsigned short* text, int32_t count, const TRect& rect, int32_t layout) {
  const TextSize size = Layout(font, nullptr, text, count, rect, layout, 0, 0, 0, 0);
  const int64_t w = size.width, t = size.height;
  int64_t left = rect.left, top = rect.top, right = rect.right, bottom = rect.bottom;
  switch (layout & kTextHorizontal) {
    case kTextLeft:
      right = left + w;
      break;
    case kTextRight:
      left = right - w;
      break;
    case kTextHCenter:
      left = left + (right - w - left) / 2;
      right = left + w;
      break;
    default:  // both edges kept
      break;
  }
  switch (layout & kTextVertical) {
    case kTextTop:
      bottom = top + t;
      break;
    case kTextBottom:
      top = bottom - t;
      break;
    default:  // v_center and v_full
      top = top + (bottom - t - top) / 2;
      bottom = top + t;
      break;
  }
  return geometry::RectOf(left, top, right, bottom);
}

int32_t MeasureHeight(IFont* font, int32_t width, const unsigned short* text, int32_t count) {
  return Layout(font, nullptr, text, count, TRect{0, 0, width, 0}, 0, 0, 0, 0, 0).height;
}

}  // namespace textlayout
