// The markup's speed, each figure beside a reference measured by turns in the same iterations:
//
//   Load plus first paint of a 50-window interface (a main window of 400 x 300 and 49 buttons of
//   72 x 36, each window with its own background and state images including two interface styles
//   of a colour fill, a raster resized from a PSD layer, a text, a frame and a gradient; a shared
//   shape and hit style): the document read from memory, its interface's content and window tree
//   read, and every window's background and state images composed once by the state-image
//   painter into a 400 x 300 surface, all from a fresh package (the PSD parsed again) - beside the
//   XML parse alone of the same document text.
//
//   The per-frame drawing of a 10-element image style (a fill, a frame, a filled round
//   rectangle, an ellipse outline and a filled one, an antialiased line, a point, the polygon, a
//   raster drawn once and one stretched with interpolation) into a 200 x 120 surface - beside the
//   same ten surface primitives called directly with the same rectangles, colours and flags. The
//   two pictures are compared before timing; a difference skips the benchmark.
//
// The ratio counters are ours / the reference's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/foundation/QorClient.h"
#include "framework/foundation/TFile.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/xml/IXmlDocument.h"
#include "surface/ISurface.h"
#include "testsupport/BoundSuite.h"
#include "zml/markup/IZmlImageStyle.h"
#include "zml/markup/IZmlWindowClass.h"
#include "zml/markup/IZmlWindowDefinition.h"
#include "zml/markup/MarkupServices.h"
#include "zml/markup/ZmlImageSource.h"
#include "zml/markup/ZmlKeywords.h"
#include "zml/markup/ZmlStateImagePainter.h"
#include "zml/markup/tests/MarkupTestBed.h"

namespace {

using Clock = std::chrono::steady_clock;
using markuptest::FolderPackage;
using markuptest::Make;

constexpr int kWindows = 50;
constexpr int kMainWidth = 400, kMainHeight = 300, kButtonWidth = 72, kButtonHeight = 36;

// The skin's PSD: a 64 x 48 panel and a 32 x 32 knob.
std::string SkinPsd() {
  return markuptest::AuthorPsd(128, 64,
                               {markuptest::Layer("panel", 0, 0, 64, 48), markuptest::Layer("knob", 64, 0, 32, 32)});
}

// Where button i sits in the main window: a grid of 5 columns.
TRect ButtonRect(int i) {
  const int column = (i - 1) % 5, row = (i - 1) / 5;
  const int left = 4 + column * (kButtonWidth + 6), top = 4 + row * (kButtonHeight - 6);
  return TRect{left, top, left + kButtonWidth, top + kButtonHeight};
}

std::string WindowText(int i) {
  const std::string n = std::to_string(i);
  return "  <window name=\"w" + n + "\" type=\"Button\" shape=\"rounded\" hitstyle=\"hits\" offset=\"" +
         std::to_string(ButtonRect(i).left) + "," + std::to_string(ButtonRect(i).top) + "," +
         std::to_string(ButtonRect(i).right) + "," + std::to_string(ButtonRect(i).bottom) +
         "\" alignment=\"0,0,0,0\">\n"
         "    <property hoverhint=\"button " +
         n +
         "\"/>\n"
         "    <imagestyle name=\"background\"><include source=\"look" +
         n +
         "\"/></imagestyle>\n"
         "    <imagestyle name=\"state0\"><include source=\"press" +
         n +
         "\"/></imagestyle>\n"
         "  </window>\n";
}

// The 50-window document.
std::string FiftyWindowZml() {
  std::string body =
      "  <shape name=\"rounded\"><shape_roundrect cornerradius=\"6,6\"/></shape>\n"
      "  <hitstyle name=\"hits\" default_hitcode=\"ACTIVE\"><hitcode type=\"DRAG\" shape=\"rounded\"/></hitstyle>\n"
      "  <fontstyle name=\"label\" face=\"DejaVu Sans\" size=\"11\"/>\n";
  for (int i = 0; i < kWindows; ++i) {
    const std::string n = std::to_string(i);
    char colour[16];
    std::snprintf(colour, sizeof colour, "#%02X%02X%02X", 40 + i * 4, 200 - i * 3, 90 + i);
    body += "  <imagestyle name=\"look" + n + "\"><color_fill color=\"" + colour +
            "\"/><raster source=\"skin.psd|panel\" fillmode=\"resize\" inner_rect=\"8,8,56,40\" "
            "outer_rect=\"0,0,64,48\" offset=\"2,2,-2,-2\" alignment=\"0,0,1,1\"/><text font_style=\"label\" "
            "color=\"#FFFFFF\" "
            "justification=\"h_center v_center\">Button " +
            n + "</text></imagestyle>\n";
    body += "  <imagestyle name=\"press" + n +
            "\"><color_rect color=\"#FFFF00\" thickness=\"2\"/><gradient_linear color_ul=\"#20FF0000\" "
            "color_lr=\"#200000FF\" angle=\"" +
            std::to_string(i * 7) + "\" offset=\"3,3,-3,-3\" alignment=\"0,0,1,1\"/></imagestyle>\n";
  }
  body += "  <window name=\"main\" type=\"Button\" offset=\"0,0," + std::to_string(kMainWidth) + "," +
          std::to_string(kMainHeight) + "\" alignment=\"0,0,0,0\">\n" +
          "    <imagestyle name=\"background\"><include source=\"look0\"/></imagestyle>\n"
          "    <imagestyle name=\"state0\"><include source=\"press0\"/></imagestyle>\n";
  for (int i = 1; i < kWindows; ++i) body += WindowText(i);
  body += "  </window>\n";
  return markuptest::ZmlText(body);
}

ParseOptions Options() {
  ParseOptions options;
  options.language = markuptest::U(u"english");
  options.defaultFont.kind = kFontSystem;
  options.defaultFont.faceName = TStringA("DejaVu Sans");
  options.defaultFont.size = 12;
  return options;
}

QorPtr<ISurface> NewSurface(int w, int h) {
  QorPtr<ISurface> surface = Make<ISurface>(CLSID_SurfaceModule, IID_Surface);
  if (surface && !surface->CreateSized(w, h, false)) surface.Reset();
  return surface;
}

// A document over the package, loaded from the text; null when it does not load.
QorPtr<ZmlDocument> LoadDocument(std::string& text, IArchiveSource* archive) {
  TFile file;
  file.OpenMemory(&text[0], text.size(), false, W(u"skin.zml"), nullptr);
  QorPtr<ZmlDocument> document(new ZmlDocument);
  document->AddRef();
  const ParseOptions options = Options();
  TString<unsigned short> error;
  if (document->Load(&file, archive, &options, &error, nullptr) != 0) return QorPtr<ZmlDocument>();
  return document;
}

QorPtr<IZmlImageStyle> Style(IZmlInterfaceDefinition* definition, const std::string& name) {
  QorPtr<IZmlImageStyle> style;
  const TString<unsigned short> wide{TString<char>(name.c_str())};
  definition->FindImageStyle(wide.Chars(), reinterpret_cast<IZmlImageStyle**>(style.Out()));
  return style;
}

// Whether every element of the style draws into the rectangle.
bool EveryElementDraws(IZmlImageStyle* style, const TRect& rect, ISurface* target) {
  TArray<IZmlDrawingElement*> elements;
  const int count = style ? style->GetElements(&elements) : 0;
  bool all = count > 0;
  for (int k = 0; k < count; ++k) {
    all = elements[k]->Draw(&rect, target, kZmlStateNormal, &kZmlPlainDrawState, 1.0f) && all;
    elements[k]->Release();
  }
  return all;
}

// Load plus first paint: the number of windows painted (kWindows when all were; with check, only
// windows whose every element drew count); the paint's share of the time is added to paintSeconds.
int LoadAndPaint(std::string& text, IArchiveSource* archive, ISurface* target, double* paintSeconds,
                 bool check = false) {
  QorPtr<ZmlDocument> document = LoadDocument(text, archive);
  if (!document) return 0;
  QorPtr<IZmlInterfaceDefinition> definition;
  document->GetInterface(0, reinterpret_cast<IZmlInterfaceDefinition**>(definition.Out()));
  int painted = 0;
  if (definition) {
    StringArray<unsigned short> names;
    definition->ListWindows(names, CLSID_ZmlButtonWindow);  // reads content and window tree
    const Clock::time_point paintStart = Clock::now();
    const double weights[3] = {1, 0, 0};
    const ZmlStateWeights stateWeights{weights, 1};
    for (int i = 0; i < kWindows; ++i) {
      QorPtr<IZmlImageStyle> background = Style(definition.Get(), "look" + std::to_string(i));
      QorPtr<IZmlImageStyle> press = Style(definition.Get(), "press" + std::to_string(i));
      IZmlImageStyle* states[1] = {press.Get()};
      const TRect rect = i == 0 ? TRect{0, 0, kMainWidth, kMainHeight} : ButtonRect(i);
      if (check && !(EveryElementDraws(background.Get(), rect, target) && EveryElementDraws(press.Get(), rect, target)))
        continue;
      if (background && press &&
          ZmlDrawStateImages(&rect, target, background.Get(), states, 1, &stateWeights, false, 1.0,
                             &kZmlPlainDrawState))
        ++painted;
    }
    *paintSeconds += std::chrono::duration<double>(Clock::now() - paintStart).count();
  }
  definition.Reset();
  document->Unload();
  return painted;
}

// The skin's package with its PSD, over a bound framework; Open skips the benchmark when either fails.
struct SkinPackage {
  FolderPackage package;
  QorPtr<IArchive> archive;
  bool Open(benchmark::State& state) {
    if (!testsupport::BindTestConfiguration()) {
      state.SkipWithError("the framework does not bind");
      return false;
    }
    package.Write("skin.psd", SkinPsd());
    archive = package.Open();
    if (!archive) state.SkipWithError("the package does not open");
    return bool(archive);
  }
};

bool ParseXmlAlone(std::string& text) {
  QorPtr<IXmlDocument> xml = Make<IXmlDocument>(CLSID_IoWorksModule, IID_XmlDocument);
  TFile file;
  file.OpenMemory(&text[0], text.size(), false, W(u"skin.zml"), nullptr);
  int line = 0;
  return xml && xml->Load(&file, &line, nullptr) == 0;
}

void BM_FiftyWindowLoadAndFirstPaintBesideXmlParse(benchmark::State& state) {
  SkinPackage skin;
  if (!skin.Open(state)) return;
  IArchiveSource* archive = skin.archive.Get();
  std::string text = FiftyWindowZml();
  double ours = 0, xml = 0, paint = 0;
  QorPtr<ISurface> target = NewSurface(kMainWidth, kMainHeight);
  if (!target || LoadAndPaint(text, archive, target.Get(), &paint, true) != kWindows || !ParseXmlAlone(text)) {
    state.SkipWithError("the interface does not load and paint");
    return;
  }
  paint = 0;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    benchmark::DoNotOptimize(LoadAndPaint(text, archive, target.Get(), &paint));
    const Clock::time_point t1 = Clock::now();
    benchmark::DoNotOptimize(ParseXmlAlone(text));
    const Clock::time_point t2 = Clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    xml += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["document_kb"] = text.size() / 1024.0;
  state.counters["load_paint_ms"] = 1e3 * ours / n;
  state.counters["of_it_paint_ms"] = 1e3 * paint / n;
  state.counters["xml_parse_ms"] = 1e3 * xml / n;
  state.counters["ratio_xml"] = xml > 0 ? ours / xml : 0;
  ZmlMarkupTeardown();
}
BENCHMARK(BM_FiftyWindowLoadAndFirstPaintBesideXmlParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The 10-element style, its placements written as the direct drawing below places them.
std::string TenElementZml() {
  return markuptest::ZmlText(
      "  <imagestyle name=\"ten\">\n"
      "    <color_fill color=\"#203040\"/>\n"
      "    <color_rect color=\"#FFFF00\" thickness=\"2\" offset=\"4,4,-4,-4\" alignment=\"0,0,1,1\"/>\n"
      "    <color_rect color=\"#00FF80\" filled=\"true\" cornerradius=\"6\" offset=\"10,10,90,50\" "
      "alignment=\"0,0,0,0\"/>\n"
      "    <color_ellipse color=\"#FF8000\" thickness=\"2\" offset=\"100,10,190,60\" alignment=\"0,0,0,0\"/>\n"
      "    <color_ellipse color=\"#8000FF\" filled=\"true\" offset=\"100,60,150,110\" alignment=\"0,0,0,0\"/>\n"
      "    <color_line color=\"#FFFFFF\" thickness=\"2\" antialiased=\"true\" offset=\"10,60,90,110\" "
      "alignment=\"0,0,0,0\"/>\n"
      "    <color_point color=\"#FF0000\" offset=\"50,50,52,52\" alignment=\"0,0,0,0\"/>\n"
      "    <polygon color=\"#808080\"/>\n"
      "    <raster source=\"skin.psd|knob\" offset=\"120,70,152,102\" alignment=\"0,0,0,0\"/>\n"
      "    <raster source=\"skin.psd|knob\" fillmode=\"stretch\" interpolate=\"true\" offset=\"150,60,198,118\" "
      "alignment=\"0,0,0,0\"/>\n"
      "  </imagestyle>\n");
}

constexpr int kFrameWidth = 200, kFrameHeight = 120;
constexpr uint32_t kCopy = PixelFlagsOf(kBlendPixelCopy), kConstant = 0x1000, kInterpolate = 0x10000;

// The same ten elements as surface calls: each clipped to the style's rectangle as the elements
// clip themselves, with the element's alpha at full opacity (256).
void DrawDirectly(ISurface* s, ISurface* knob) {
  const TRect whole{0, 0, kFrameWidth, kFrameHeight};
  auto clipped = [&](auto draw) {
    s->PushClipRect(&whole, kRegionIntersect, true);
    draw();
    s->PopClip(1);
  };
  const TRectF all{0, 0, kFrameWidth, kFrameHeight};
  clipped([&] { s->FillRect(&all, 0xFF203040u, kCopy, kConstant, 256, false, nullptr); });
  const TRectF frame{4, 4, kFrameWidth - 4, kFrameHeight - 4};
  clipped([&] { s->DrawRectFrame(&frame, 2, 2, 0xFFFFFF00u, kCopy, kConstant, 256, false); });
  const TRectF round{10, 10, 90, 50};
  clipped([&] { s->FillRoundRect(&round, 6, 6, 0xFF00FF80u, kCopy, kConstant, 256, true); });
  const TPointF c1{145, 35}, r1{45 - 4, 25 - 4};
  clipped([&] { s->DrawEllipse(&c1, &r1, 0xFFFF8000u, kCopy, kConstant, 256, 2, false, true); });
  const TPointF c2{125, 85}, r2{25 - 2, 25 - 2};
  clipped([&] { s->DrawEllipse(&c2, &r2, 0xFF8000FFu, kCopy, kConstant, 256, 1, true, true); });
  const TPointF from{10, 60}, to{90, 110};
  clipped([&] { s->DrawLine(&from, &to, 0xFFFFFFFFu, kCopy, kConstant, 2, 256, true); });
  const TPointF point{51, 51};
  clipped([&] { s->DrawPixel(&point, 0xFFFF0000u, kCopy, kConstant, 256, false); });
  static const TPointF kTriangle[] = {{0, 25}, {50, 0}, {75, 65}};
  clipped([&] { s->FillPolygon(kTriangle, 3, 0xFF808080u, kCopy, kConstant, 256, false); });
  clipped([&] { s->Blit(120, 70, 32, 32, knob, 0, 0, kCopy, kConstant, 256, nullptr, nullptr, nullptr); });
  const TRect stretched{150, 60, 198, 118}, source{0, 0, 32, 32};
  clipped([&] {
    s->BlitStretched(&stretched, &source, knob, kCopy, kConstant | kInterpolate, 256, nullptr, nullptr, nullptr);
  });
}

void BM_TenElementStylePerFrameBesideDirectPrimitives(benchmark::State& state) {
  SkinPackage skin;
  if (!skin.Open(state)) return;
  IArchiveSource* archive = skin.archive.Get();
  std::string text = TenElementZml();
  QorPtr<ZmlDocument> document = LoadDocument(text, archive);
  QorPtr<IZmlInterfaceDefinition> definition;
  if (document) document->GetInterface(0, reinterpret_cast<IZmlInterfaceDefinition**>(definition.Out()));
  QorPtr<IZmlImageStyle> style = definition ? Style(definition.Get(), "ten") : QorPtr<IZmlImageStyle>();
  QorPtr<ISurface> knob;
  ZmlLoadImage(W(u"skin.psd|knob"), archive, nullptr, reinterpret_cast<ISurface**>(knob.Out()), ZmlReport::kSilent);
  QorPtr<ISurface> ours = NewSurface(kFrameWidth, kFrameHeight), direct = NewSurface(kFrameWidth, kFrameHeight);
  if (!style || style->CountElements(kZmlStateAll) != 10 || !knob || !ours || !direct) {
    state.SkipWithError("the style does not load");
    return;
  }
  const TRect rect{0, 0, kFrameWidth, kFrameHeight};
  ours->Clear(0);
  direct->Clear(0);
  style->Draw(&rect, ours.Get(), kZmlStateNormal, &kZmlPlainDrawState, 1.0f);
  DrawDirectly(direct.Get(), knob.Get());
  if (markuptest::Pixels(ours.Get()) != markuptest::Pixels(direct.Get())) {
    state.SkipWithError("the style's picture differs from the direct drawing");
    return;
  }
  double styleTime = 0, directTime = 0;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    benchmark::DoNotOptimize(style->Draw(&rect, ours.Get(), kZmlStateNormal, &kZmlPlainDrawState, 1.0f));
    const Clock::time_point t1 = Clock::now();
    DrawDirectly(direct.Get(), knob.Get());
    const Clock::time_point t2 = Clock::now();
    styleTime += std::chrono::duration<double>(t1 - t0).count();
    directTime += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["style_us"] = 1e6 * styleTime / n;
  state.counters["direct_us"] = 1e6 * directTime / n;
  state.counters["ratio_direct"] = directTime > 0 ? styleTime / directTime : 0;
  style.Reset();
  definition.Reset();
  document->Unload();
  ZmlMarkupTeardown();
}
BENCHMARK(BM_TenElementStylePerFrameBesideDirectPrimitives)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
