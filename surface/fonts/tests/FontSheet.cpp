#include "surface/fonts/tests/FontSheet.h"

#include <cstring>
#include <string>
#include <vector>

#include "framework/foundation/QorClient.h"
#include "surface/IFontManager.h"
#include "surface/ISystemFontRenderer.h"
#include "surface/kernels/BlendKernels.h"

namespace fontsheet {

namespace {

constexpr uint32_t kAll = 0xF;
constexpr uint32_t kBlend = kAll | blend::kSrcAlpha;  // glyph coverage as the source's alpha
constexpr uint32_t kGround = 0xFF1C2026;
constexpr uint32_t kText = 0xFFF0F0E8;

template <class I>
I* Make(const Guid& iid) {
  void* out = nullptr;
  return QorClient::CreateInstance(CLSID_SurfaceModule, iid, &out, nullptr) == 0 ? static_cast<I*>(out) : nullptr;
}

// A reference held for the length of a scope.
template <class I>
struct Hold {
  explicit Hold(I* p_ = nullptr) : p(p_) {}
  ~Hold() {
    if (p) p->Release();
  }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  I* operator->() const { return p; }
  I* p;
};

// ---- the image font: a 5 x 7 picture ----

struct Glyph5x7 {
  char16_t c;
  uint8_t rows[7];  // bit 4 the leftmost column
};

const Glyph5x7 kGlyphs[] = {
    {u'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {u'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {u'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {u'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {u'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {u'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {u'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {u'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {u'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {u'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {u':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}}, {u'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {u'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, {u'A', {0x0E, 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11}},
    {u'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}}, {u'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {u'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}}, {u'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {u'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}}, {u'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {u'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {u'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {u'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}}, {u'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {u'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}}, {u'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {u'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}}, {u'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {u'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}}, {u'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {u'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}}, {u'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {u'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}}, {u'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {u'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}}, {u'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {u'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}}, {u'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}},
    {u'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
};
constexpr int32_t kCells = sizeof kGlyphs / sizeof kGlyphs[0];
constexpr int32_t kX0 = 2, kY0 = 1;  // the marker row starts inside the picture

// The picture: transparent, the marker row (row kY0 from column kX0) with a 5-pixel run per glyph
// and a 3-pixel one for the space, column kX0 marking the 7 glyph rows; glyph pixels opaque, from
// white at the top to amber at the foot.
bool Picture(ISurface* picture, std::u16string* characters) {
  const int32_t width = kX0 + 1 + (kCells + 1) * 6, height = kY0 + 1 + 7;
  if (!picture->CreateSized(width, height, false)) return false;
  SurfaceLockInfo info;
  if (!picture->Lock(&info, kSurfaceWrite)) return false;
  auto put = [&](int32_t x, int32_t y, uint32_t v) { static_cast<uint32_t*>(info.pixels)[y * info.pitch + x] = v; };
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) put(x, y, 0);
  for (int32_t y = kY0 + 1; y < height; ++y) put(kX0, y, 0xFFFFFFFF);
  for (int32_t i = 0; i < kCells; ++i) {
    const int32_t left = kX0 + 1 + i * 6;
    for (int32_t x = 0; x < 5; ++x) put(left + x, kY0, 0xFFFFFFFF);
    for (int32_t y = 0; y < 7; ++y)
      for (int32_t x = 0; x < 5; ++x)
        if (kGlyphs[i].rows[y] & (0x10 >> x))
          put(left + x, kY0 + 1 + y, 0xFF000000 | 0xFF0000 | static_cast<uint32_t>(255 - y * 16) << 8 | (255 - y * 36));
    characters->push_back(kGlyphs[i].c);
  }
  const int32_t space = kX0 + 1 + kCells * 6;
  for (int32_t x = 0; x < 3; ++x) put(space + x, kY0, 0xFFFFFFFF);
  characters->push_back(u' ');
  picture->Unlock(&info, kSurfaceWrite);
  return true;
}

const unsigned short* U(const char16_t* text) { return reinterpret_cast<const unsigned short*>(text); }

IFont* ImageFontOf(IFontManager* fonts, ISurface* picture, const std::u16string& characters, int32_t spacing,
                   bool convert) {
  FontDesc d;
  d.kind = kFontImage;
  d.SetSurface(picture);
  d.characters = TStringW(U(characters.c_str()));
  d.x0 = kX0, d.y0 = kY0, d.spacing = spacing, d.convert = convert;
  IFont* font = nullptr;
  return fonts->GetFont(&d, &font) ? font : nullptr;
}

bool ImageFonts(ISurface* s, IFontManager* fonts) {
  Hold<ISurface> picture(Make<ISurface>(IID_Surface)), grey(Make<ISurface>(IID_Surface));
  std::u16string characters;
  if (!picture.p || !grey.p || !Picture(picture.p, &characters) || !Picture(grey.p, &characters)) return false;
  Hold<IFont> plain(ImageFontOf(fonts, picture.p, characters, 1, false));
  Hold<IFont> spaced(ImageFontOf(fonts, picture.p, characters, 4, false));
  Hold<IFont> converted(ImageFontOf(fonts, grey.p, characters, 1, true));
  if (!plain.p || !spaced.p || !converted.p) return false;
  // The picture itself, twice its size.
  TRect b;
  picture->GetBounds(&b);
  const TRect whole{0, 0, b.right, b.bottom}, twice{4, 4, 4 + 2 * b.right, 4 + 2 * b.bottom};
  s->BlitStretched(&twice, &whole, picture.p, kAll | blend::kSrcAlpha, 0, 256, nullptr, nullptr, nullptr);
  // Its own colours, a plain colour's ramps of both kinds, spacing, and the grey picture through a
  // gradient ramp.
  plain->DrawGlyphs(s, U(u"12:34 PLAY"), -1, 8, 28, kBlend, kGlyphRampGiven, 0, 0, 256);
  plain->DrawGlyphs(s, U(u"STOP -0.5"), -1, 100, 28, kBlend, kGlyphRampToColour, 0xFF40C0FF, 0, 256);
  spaced->DrawGlyphs(s, U(u"SPACED OUT"), -1, 190, 28, kBlend, 0, 0xFF80FF80, 0, 256);
  std::vector<uint32_t> gradient(256);
  for (uint32_t i = 0; i < 256; ++i) gradient[i] = i << 24 | (255 - i) << 16 | 0x60 << 8 | i;
  converted->DrawGlyphs(s, U(u"GREY 8 BIT"), -1, 330, 28, kBlend, kGlyphRampGiven, GlyphRampArgument(gradient.data()),
                        0, 256);
  const TRect box{460, 20, 630, 60};
  TextSize size;
  plain->DrawText(&size, s, U(u"A LINE THAT DOES NOT FIT IN ITS BOX"), -1, &box, kTextSingleLine | kTextTrimEllipsis,
                  kBlend, 0, 0xFFFFD040, 256);
  plain->DrawText(&size, s, U(u"CENTRED"), -1, &box, kTextHCenter | kTextBottom, kBlend, 0, 0xFFFF8080, 256);
  return true;
}

// ---- the desktop's fonts ----

IFont* SystemFontOf(IFontManager* fonts, const char* face, int32_t size, int32_t style, int32_t smoothing) {
  FontDesc d;
  d.kind = kFontSystem;
  d.faceName = face;
  d.size = size;
  d.styleFlags = style;
  d.smoothing = smoothing;
  IFont* font = nullptr;
  return fonts->GetFont(&d, &font) ? font : nullptr;
}

void Line(ISurface* s, IFontManager* fonts, const char* face, int32_t size, int32_t style, int32_t smoothing,
          const char16_t* text, int32_t x, int32_t* y) {
  Hold<IFont> font(SystemFontOf(fonts, face, size, style, smoothing));
  if (!font.p) return;
  font->DrawGlyphs(s, U(text), -1, x, *y, kBlend, 0, kText, 0, 256);
  *y += font->GetHeight(nullptr, -1) + 2;
}

void Box(ISurface* s, IFont* font, const TRect& r, const char16_t* text, int32_t layout) {
  const TRectF frame{r.left - 1.0, r.top - 1.0, r.right + 1.0, r.bottom + 1.0};
  s->DrawRectFrame(&frame, 1, 1, 0xFF506070, kAll, 0, 256, false);
  font->DrawText(nullptr, s, U(text), -1, &r, layout, kBlend, 0, kText, 256);
}

void SystemFonts(ISurface* s, IFontManager* fonts) {
  const char16_t* pangram = u"Sphinx of black quartz, judge my vow! 0123456789";
  int32_t y = kImageBand + 4;
  for (int32_t size : {9, 11, 12, 14, 16, 20, 24})
    Line(s, fonts, "DejaVu Sans", size, kFontWeightRegular | kFontSans, 0, pangram, 8, &y);
  const struct {
    const char* face;
    int32_t style, smoothing;
    const char16_t* text;
  } styles[] = {
      {"DejaVu Sans", kFontWeightLight | kFontSans, 0, u"Light: the quick brown fox"},
      {"DejaVu Sans", kFontWeightBold | kFontSans, 0, u"Bold: the quick brown fox"},
      {"DejaVu Sans", kFontWeightRegular | kFontSans | kFontItalic, 0, u"Italic: the quick brown fox"},
      {"DejaVu Sans", kFontWeightRegular | kFontSans | kFontUnderline, 0, u"Underlined: the quick brown fox"},
      {"DejaVu Sans", kFontWeightRegular | kFontSans, 1, u"Smoothed (3 x 3): the quick brown fox"},
      {"Arial", kFontWeightRegular | kFontSans, 0, u"Arial (a metric-compatible face)"},
      {"Times New Roman", kFontWeightRegular, 0, u"Times New Roman (a metric-compatible face)"},
      {"Courier New", kFontWeightRegular | kFontMono, 0, u"Courier New (a metric-compatible face)"},
      {"Verdana", kFontWeightBold | kFontSans | kFontItalic, 0, u"Verdana, bold italic"},
  };
  int32_t y2 = y + 4;
  for (const auto& st : styles) Line(s, fonts, st.face, 14, st.style, st.smoothing, st.text, 8, &y2);

  Hold<IFont> body(SystemFontOf(fonts, "DejaVu Sans", 11, kFontWeightRegular | kFontSans, 0));
  if (!body.p) return;
  const char16_t* paragraph =
      u"A skin lays text out in boxes: lines break at spaces, backslashes and under_scores, align left, right or "
      u"centre, and justify every line of a paragraph but its last.\nA new paragraph.";
  const int32_t top = y + 4, left = 340;
  Box(s, body.p, TRect{left, top, left + 140, top + 140}, paragraph, kTextLeft);
  Box(s, body.p, TRect{left + 150, top, left + 290, top + 140}, paragraph, kTextHFull);
  Box(s, body.p, TRect{left, top + 150, left + 140, top + 190}, u"Right aligned, trimmed at a character",
      kTextRight | kTextTrimChars);
  Box(s, body.p, TRect{left + 150, top + 150, left + 290, top + 190}, u"Centred both ways",
      kTextHCenter | kTextVCenter);
  Box(s, body.p, TRect{left, top + 200, left + 140, top + 220}, u"One line with an ellipsis at its end",
      kTextSingleLine | kTextTrimEllipsis);
  Box(s, body.p, TRect{left + 150, top + 200, left + 290, top + 240}, u"At the bottom", kTextBottom);
}

}  // namespace

bool Draw(ISurface* s) {
  const TRect all{0, 0, kWidth, kHeight};
  s->SetClip(&all);
  TPoint zero{0, 0};
  s->SetOrigin(&zero);
  s->Clear(kGround);
  Hold<IFontManager> fonts(Make<IFontManager>(IID_FontManager));
  if (!fonts.p) return false;
  const TRect band{0, 0, kWidth, kImageBand};
  s->SetClip(&band);
  const bool images = ImageFonts(s, fonts.p);
  s->SetClip(&all);
  SystemFonts(s, fonts.p);
  return images;
}

}  // namespace fontsheet
