/*
 * Feeds arbitrary bytes to the markup readers and drawing code and returns a checksum of what came
 * out, so that two runs on one input can be compared. Values, Elements, ZmlDocuments and
 * ImageStyles each wrap the input differently, as attribute texts, as a fragment of elements, as a
 * whole document or as an interface's content. They share one fixture, which Ready builds on first
 * use and Reset deletes. No lock guards the fixture, and Values changes its XML tree for the
 * length of a call, so calls must not overlap. A result of 0 means the input was not run.
 */
#include "zml/markup/tests/MarkupFuzz.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "framework/foundation/QorClient.h"
#include "framework/foundation/TFile.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/archives/IArchive.h"
#include "ioworks/xml/IXmlDocument.h"
#include "ioworks/xml/IXmlElement.h"
#include "surface/ISurface.h"
#include "testsupport/PsdWriter.h"
#include "testsupport/TestSupport.h"
#include "testsupport/zml/MarkupTestDoubles.h"
#include "toolkit/IPlacement.h"
#include "zb_test_paths.h"
#include "zml/markup/IZmlWindowClass.h"
#include "zml/markup/ZmlAttributes.h"
#include "zml/markup/ZmlDocument.h"
#include "zml/markup/ZmlImageStyle.h"
#include "zml/markup/ZmlShape.h"
#include "zml/markup/ZmlWindowDefinition.h"
#include "zml/markup/ZmlWindowTypeRegistry.h"
#include "zml/markup/ZmlCurves.h"
#include "zml/markup/ZmlDockPoint.h"
#include "zml/markup/ZmlErrors.h"
#include "zml/markup/ZmlFontStyle.h"
#include "zml/markup/ZmlGeometry.h"
#include "zml/markup/ZmlImageSource.h"
#include "zml/markup/ZmlInterpolation.h"
#include "zml/markup/MarkupServices.h"
#include "zml/markup/ZmlKeywords.h"
#include "zml/markup/ZmlPalette.h"
#include "zml/markup/ZmlValues.h"

namespace markupfuzz {
namespace {

using testsupport::MixChecksum;

// Outside a test program: the build's own library configuration supplies XML, packages, surfaces,
// PSD readers and placement records.
bool Bind() {
  // A test program that has already attached keeps its own library configuration. Otherwise both
  // paths are put in the environment before Attach is called.
  if (QorClient::IsBound()) return true;
  setenv("QOR_LIBRARY_PATH", ZB_BINARY_DIR "/bin/orvane/qorlib.conf", 1);
  setenv("QOR_SHARED_PATH", ZB_QOR_SO, 1);
  return QorClient::Attach(nullptr, nullptr);
}

template <class I>
QorPtr<I> Make(const Guid& clsid, const Guid& iid) {
  // The result code is ignored because `made` stays null unless an object is handed back, and
  // callers test the pointer. No AddRef is made here, unlike the places that wrap a new object
  // themselves.
  void* made = nullptr;
  QorClient::CreateInstance(clsid, iid, &made, nullptr);
  return QorPtr<I>(static_cast<I*>(made));
}

// A document parsed from text (null when it does not parse).
struct Document {
  explicit Document(const std::string& xml) : text(xml) {
    doc = Make<IXmlDocument>(CLSID_IoWorksModule, IID_XmlDocument);
    // An empty text is never loaded: `doc` then exists without content. Only a failed Load clears
    // the pointer, so Root tests the document and its root node separately.
    if (!doc || text.empty()) return;
    TFile file;
    file.OpenMemory(&text[0], text.size(), false, W(u"fuzz.zml"), nullptr);
    int line = 0;
    if (doc->Load(&file, &line, nullptr) != 0) doc.Reset();
  }
  // The <zml> element (the document's root node holds it).
  IXmlElement* Root() const {
    IXmlElement* node = doc ? doc->GetRoot() : nullptr;
    return node ? node->FindChildNamed("zml", 0, kXmlElement) : nullptr;
  }
  // Declared before `doc`, so the characters the document was loaded from are destroyed after it.
  std::string text;
  QorPtr<IXmlDocument> doc;
};

// Passes null through, so that look-ups can be nested, as in Child(Child(root, "interface"),
// "window"), with one test at the end.
IXmlElement* Child(IXmlElement* e, const char* name) { return e ? e->FindChildNamed(name, 0, kXmlElement) : nullptr; }

// Builds a layer with four channels of w * h bytes, each filled with one value that depends on its
// id: 40 for -1, 80 for 0, 120 for 1 and 160 for 2. A wrong channel order therefore shows in the
// pixels.
testsupport::PsdLayerRecord Layer(const std::string& name, int left, int top, int w, int h, const std::string& key) {
  testsupport::PsdLayerRecord l;
  l.name = name;
  l.left = left, l.top = top, l.right = left + w, l.bottom = top + h;
  l.blendKey = key;
  l.opacity = 200;
  for (int16_t id : {-1, 0, 1, 2})
    l.channels.push_back(testsupport::PsdChannel{
        id, std::vector<uint8_t>(static_cast<size_t>(w * h), static_cast<uint8_t>(40 * (id + 2))), false, ""});
  return l;
}

// The fixed skin every input is read against: named values (one colour that refers to itself), a
// map, a palette and a blend curve, and a window under which the values' element goes.
const char kSkin[] =
    "<zml><interface>"
    "<color name=\"orange\">#FF8000</color><color name=\"loop\">loop + orange</color>"
    "<point name=\"corner\">5,6</point><rect name=\"panel\" left=\"1\" top=\"2\" right=\"30\" bottom=\"40\"/>"
    "<rect name=\"ring\">ring @ panel</rect>"
    "<map name=\"fade\"><cp x=\"0\" value=\"0\"/><cp x=\"1\" value=\"1\"/></map>"
    "<map name=\"box\"><cp x=\"0\" value=\"0,0,1,1\"/><cp x=\"1\" value=\"skin.psd|knob\"/></map>"
    "<palette name=\"p\"><cp x=\"0.5\" value=\"orange\"/></palette>"
    "<blend_curve name=\"b\"><cp x=\"0.5\" value=\"0.2\"/></blend_curve>"
    "<window name=\"w\"/>"
    "</interface></zml>";

// Holds the package folder on disk, the archive opened on it, the interface definition that
// answers name look-ups, and the parsed skin. The skin is parsed by its member initializer, before
// the constructor body runs, so the framework must be bound before a Fixture is created.
struct Fixture {
  std::string folder;
  QorPtr<IArchive> archive;
  QorPtr<testsupport::TestInterfaceDefinition> definition;
  Document skin{kSkin};

  Fixture() {
    // mkdtemp writes the final name over the X characters, so the path has to be a writable array.
    // If it fails, `archive` and `definition` stay null and Ready() reports false.
    char path[] = "/tmp/zml-markup-fuzz-XXXXXX";
    if (!mkdtemp(path)) return;
    folder = path;
    testsupport::PsdDocument d;
    d.columns = 64;
    d.rows = 48;
    d.layers = {Layer("button", 2, 3, 10, 8, "norm"), Layer("knob", 20, 10, 12, 12, "mul "),
                Layer("hue", 0, 0, 4, 4, "hue "), Layer("digits", 1, 30, 40, 8, "scrn")};
    // Three planes of 64 * 48 = 3072 bytes for the merged image, filled with 60, 61 and 62.
    for (int p = 0; p < 3; ++p) d.merged.push_back(std::vector<uint8_t>(64 * 48, static_cast<uint8_t>(60 + p)));
    std::ofstream(folder + "/skin.psd", std::ios::binary) << testsupport::WritePsd(d);
    // Two damaged images stand beside the good one: a PSD cut off after 300 bytes, and a PNG
    // signature followed by plain text. Each temporary stream closes at the end of its statement,
    // so the files are complete before the archive is opened.
    std::ofstream(folder + "/cut.psd", std::ios::binary) << testsupport::WritePsd(d).substr(0, 300);
    std::ofstream(folder + "/noise.png", std::ios::binary) << "\x89PNG\r\n\x1a\nnot really";
    archive = Make<IArchive>(CLSID_IoWorksModule, IID_Archive);
    if (archive && !archive->OpenA(folder.c_str())) archive.Reset();
    definition = QorPtr<testsupport::TestInterfaceDefinition>(new testsupport::TestInterfaceDefinition);
    definition->AddRef();
    definition->SetArchive(archive.Get());
    // Names that the definition itself can answer, in addition to those written in the skin.
    definition->rects[u"defrect"] = TRectF{1, 2, 3, 4};
    definition->points[u"defpoint"] = TPointF{7, 8};
    definition->colours[u"defcolour"] = 0x80123456u;
  }
  ~Fixture() {
    // The definition was given a raw pointer to the archive, so it goes first. The folder is
    // deleted only after the archive has been released.
    definition.Reset();
    archive.Reset();
    if (!folder.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  }
  bool Ready() const { return archive && definition && Window(); }
  IXmlElement* Window() const { return Child(Child(skin.Root(), "interface"), "window"); }
};

Fixture*& TheFixture() {
  static Fixture* fixture = nullptr;
  return fixture;
}

Fixture* Ready() {
  // Binding is tried once per process. A failure is remembered, and every later call then returns
  // null.
  static const bool bound = Bind();
  if (!bound) return nullptr;
  // A program that never calls Reset keeps the fixture's objects to its end (the framework stays
  // bound until then) but still removes the folder.
  static const struct Sweep {
    ~Sweep() {
      std::error_code ignored;
      if (TheFixture() && !TheFixture()->folder.empty()) std::filesystem::remove_all(TheFixture()->folder, ignored);
    }
  } sweep;
  Fixture*& f = TheFixture();
  // A fixture that was built but is not ready stays in place and is not built again until Reset
  // deletes it.
  if (!f) f = new Fixture;
  return f->Ready() ? f : nullptr;
}

// Bytes as characters: each byte one (Latin-1), 0xFF and the next two bytes one of any value.
std::vector<TString<unsigned short>> Texts(const uint8_t* data, size_t size) {
  // Starts with one text, so the result is never empty and callers may use texts[0] even for empty
  // input. Byte 0x01 separates texts: "a", 0x01, "b" gives two.
  std::vector<TString<unsigned short>> texts(1);
  std::vector<unsigned short> chars;
  auto end = [&] {
    // TString is built from a bare pointer here, so the characters need a closing 0. It also makes
    // data() valid when the text is empty.
    chars.push_back(0);
    texts.back() = TString<unsigned short>(chars.data());
    chars.clear();
  };
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0x01) {
      end();
      texts.emplace_back();
      continue;
    }
    unsigned short c = data[i];
    // The bytes FF 30 42 give the one character 0x3042. The separator test has already been
    // passed, so FF 00 01 puts character 1 into a text without splitting it. An FF with fewer than
    // two bytes after it stays the character 0xFF.
    if (c == 0xFF && i + 2 < size) {
      c = static_cast<unsigned short>(data[i + 1] << 8 | data[i + 2]);
      i += 2;
    }
    if (c != 0) chars.push_back(c);  // a character 0 ends the text early
  }
  end();
  return texts;
}

// A number folded into 32 bits (not a number and numbers beyond 2^40 each one value).
uint32_t Folded(double x) {
  // Converting a double outside the range of int64_t is undefined, hence the limits of 2^40 either
  // way. The negated test also catches not-a-number, for which both comparisons are false. Inside
  // the limits the fraction is dropped and the low 32 bits are kept: 4294967301.5 becomes 5, and
  // -1.5 becomes 0xFFFFFFFF.
  if (!(x > -1099511627776.0 && x < 1099511627776.0)) return std::isnan(x) ? 7u : (x < 0 ? 8u : 9u);
  return static_cast<uint32_t>(static_cast<int64_t>(x));
}

uint32_t MixRect(uint32_t c, const TRectF& r) {
  const double v[] = {r.left, r.top, r.right, r.bottom};
  for (double x : v) c = MixChecksum(c, Folded(x));
  return c;
}

uint32_t MixPoint(uint32_t c, const TPointF& p) { return MixRect(c, TRectF{p.x, p.y, 0, 0}); }

// The parameters curves are evaluated at: ends, middles, and values no drawing should pass.
const float kParameters[] = {-1.0f,
                             0.0f,
                             0.3f,
                             0.5f,
                             1.0f,
                             2.0f,
                             1e30f,
                             std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity()};

// Reads the animated attributes of one element and evaluates them at each of kParameters. The
// element may lack any of them, in which case the readers' defaults are what gets mixed.
uint32_t Curves(uint32_t c, IXmlElement* e, IZmlInterfaceDefinition* d) {
  const auto scalar = ZmlReadScalarMap(d, e, "opacity", 1);
  const auto rect = ZmlReadRectMap(d, e, "r", TRectF{0, 0, 0, 0});
  ZmlAnimatedPlacement placement;
  placement.Read(e, "offset", "alignment", d);
  for (float x : kParameters) {
    const float v = scalar->Evaluate(x);
    // Folded drops fractions, so the value is scaled first: 0.3 counts as 300, where unscaled it
    // would be 0, the same as no opacity at all.
    c = MixChecksum(c, Folded(double(v) * 1000));
    TRectF r{};
    rect->Evaluate(&r, x);
    c = MixRect(c, r);
    c = MixRect(c, placement.Resolve(TRectF{0, 0, 640, 480}, x, x));
  }
  QorPtr<ZmlPalette> palette = ZmlReadPaletteAttribute(e, d, ZmlPaletteDefault::kForce);
  // The palette pointer may be null and is tested. One entry stands for the whole palette, as one
  // does for the blend curve below.
  if (palette) c = MixChecksum(c, palette->entries[128]);
  c = MixChecksum(c, ZmlReadBlendCurve(e)[77]);
  return c;
}

}  // namespace

uint32_t Values(const uint8_t* data, size_t size) {
  Fixture* f = Ready();
  // The limit is 16384 bytes, which keeps a single input from taking too long. An input of exactly
  // that size still runs.
  if (!f || size > (1u << 14)) return 0;
  ZmlErrorCollector collector;
  const std::vector<TString<unsigned short>> texts = Texts(data, size);
  const unsigned short* text = texts[0].Chars();
  IZmlInterfaceDefinition* d = f->definition.Get();
  IXmlElement* window = f->Window();
  uint32_t c = testsupport::kChecksumStart;

  // Every parser on the text itself.
  uint32_t u = 0;
  double real = 0;
  c = MixChecksum(c, static_cast<uint32_t>(ZmlParseUnsigned(text, &u)));
  c = MixChecksum(c, static_cast<uint32_t>(ZmlParseReal(text, &real)));
  // `u` is shared by these parsers, so a refused text mixes in a fixed number of its own rather
  // than whatever the parser before left there.
  c = MixChecksum(c, ZmlParseTextLayout(text, &u) ? u : 1);
  c = MixChecksum(c, ZmlParseOrientation(text, &u) ? u : 2);
  c = MixChecksum(c, ZmlParseFillModeWords(text, &u) ? u : 3);
  c = MixChecksum(c, ZmlParseElementMode(text, &u) ? u : 4);
  c = MixChecksum(c, ZmlIsIdentifier(text, texts[0].Length()));
  BlendMode mode = 0;
  // Way 0 passes the element and the definition, way 1 the element alone, way 2 neither. The mode
  // is wider than 32 bits, so its upper half is folded onto the lower.
  for (int way = 0; way < 3; ++way) {
    ZmlParseBlendMode(text, &mode, way == 2 ? nullptr : window, ZmlReport::kReport, kBlendPixelCopy,
                      way == 0 ? d : nullptr);
    c = MixChecksum(c, static_cast<uint32_t>(mode ^ (mode >> 32)));
  }
  uint32_t colour = 0;
  c = MixChecksum(c, static_cast<uint32_t>(ZmlParseColor(text, &colour, window, d)) ^ colour);
  c = MixChecksum(c, static_cast<uint32_t>(ZmlParseColor(text, &colour, nullptr, nullptr)) ^ colour);
  TPointF p{0, 0};
  // A refused text counts as 0,0, so a half-written `p` does not reach the checksum. The second
  // call asks for silence, so that both kinds of reporting are exercised.
  c = MixPoint(c, ZmlParsePointOrSize(ZmlPairKind::kPoint, text, window, &p, ZmlReport::kReport, d) ? p : TPointF{});
  c = MixPoint(c, ZmlParsePointOrSize(ZmlPairKind::kSize, text, window, &p, ZmlReport::kSilent, d) ? p : TPointF{});
  TRectF r{0, 0, 0, 0};
  const TRectF centre{0.5, 0.5, 0.5, 0.5};
  c = MixRect(c, ZmlParseRect(text, window, &r, ZmlReport::kReport, d, nullptr) ? r : TRectF{});
  // The same text again, this time with the optional last argument given.
  c = MixRect(c, ZmlParseRect(text, window, &r, ZmlReport::kReport, d, &centre) ? r : TRectF{});
  c = MixChecksum(c, ZmlFindInterpolationCurve(text) != nullptr);
  const ZmlKeywordTable* tables[] = {&kZmlStateKeywords,      &kZmlDockTypeKeywords,   &kZmlElementModeKeywords,
                                     &kZmlFillModeKeywords,   &kZmlTextLayoutKeywords, &kZmlFontStyleKeywords,
                                     &kZmlOrientationKeywords};
  for (const ZmlKeywordTable* table : tables) {
    uint64_t value = 0;
    c = MixChecksum(c, table->Lookup(text, texts[0].Length(), &value) ? static_cast<uint32_t>(value) : 5);
  }

  // The image queries.
  IArchiveSource* archive = f->archive.Get();
  QorPtr<ISurface> surface;
  // The surface is touched only after a successful load, and Unlock is given the same access flag
  // as Lock.
  if (ZmlLoadImage(text, archive, window, reinterpret_cast<ISurface**>(surface.Out()), ZmlReport::kReport)) {
    SurfaceLockInfo info{};
    if (surface->Lock(&info, kSurfaceRead)) {
      c = MixChecksum(c, static_cast<uint32_t>(info.width * 65536 + info.height));
      surface->Unlock(&info, kSurfaceRead);
    }
  }
  TRect bounds{0, 0, 0, 0};
  if (ZmlLoadImageRect(text, archive, window, &bounds, ZmlReport::kSilent))
    c = MixChecksum(c, static_cast<uint32_t>(bounds.left ^ bounds.top ^ bounds.right ^ bounds.bottom));
  double opacity = 0;
  c = MixChecksum(c, ZmlLoadImageOpacity(text, archive, window, &opacity, ZmlReport::kReport));
  c = MixChecksum(c, ZmlLoadImageBlendMode(text, archive, window, &mode, ZmlReport::kReport));

  // The attribute readers, each attribute taking the next text (the first again when there are no
  // more).
  IXmlElement* v = window->InsertChild("v", kXmlElement, -1);
  if (!v) return c;  // no memory for it
  const char* names[] = {"fillmode", "inner_rect", "outer_rect", "tile_size",   "state",   "blendmode",
                         "name",     "uid",        "mode",       "type",        "opacity", "r",
                         "offset",   "alignment",  "palette",    "blend_curve", "point",   "size"};
  // With three texts, "fillmode", "inner_rect" and "outer_rect" take one each, and the other
  // fifteen attributes all take the first.
  for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
    v->InsertAttribute(names[i], texts[i < texts.size() ? i : 0].Chars(), -1);
  TRect inner{}, outer{};
  ZmlTileSize tile{0, 0};
  c = MixChecksum(c, static_cast<uint32_t>(ZmlReadFillMode(v, &inner, &outer, &tile, ZmlTileSize{8, 8}, d)));
  c = MixChecksum(c, static_cast<uint32_t>(inner.left ^ outer.right ^ tile.width ^ tile.height));
  c = MixChecksum(c, ZmlReadStateAttribute(v));
  mode = ZmlReadBlendModeAttribute(v, kBlendPixelCopy, d);
  c = MixChecksum(c, static_cast<uint32_t>(mode ^ (mode >> 32)));
  c = MixChecksum(c, static_cast<uint32_t>(ZmlReadNameAttribute(v, "name", nullptr).Length()));
  Guid uid{};
  c = MixChecksum(c, ZmlReadUidAttribute(v, &uid) ? uid.Data1 : 6);
  c = MixChecksum(c, ZmlReadElementModeAttribute(v, "mode", &u) ? u : 7);
  c = MixChecksum(c, ZmlReadKeywordAttribute(v, "type", "slave", kZmlDockTypeKeywords));
  c = MixPoint(c, ZmlReadPointAttribute(v, "point", &p, ZmlReport::kReport, d) ? p : TPointF{});
  c = MixPoint(c, ZmlReadSizeAttribute(v, "size", &p, ZmlReport::kReport, d) ? p : TPointF{});
  ZmlPlacement placement;
  placement.Read(v, "offset", "alignment", d);
  c = MixRect(c, placement.Resolve(TRectF{0, 0, 100, 100}));
  ZmlRelativePoint relative;
  // Reuses the "point" and "size" attributes as the pair this type reads, so they are parsed a
  // second time by another route.
  relative.Read(v, "point", "size", d);
  c = MixPoint(c, relative.Resolve(TRectF{0, 0, 100, 100}));
  c = Curves(c, v, d);
  QorPtr<IPlacement> dock;
  ZmlReadDockPoint(v, d, reinterpret_cast<IPlacement**>(dock.Out()));
  // The length of the gathered messages is mixed in, so a change in what is reported changes the
  // checksum even when the values agree.
  c = MixChecksum(c, static_cast<uint32_t>(ZmlErrorCollector::Text().Length()));
  window->RemoveChild(v);
  return c;
}

uint32_t Elements(const uint8_t* data, size_t size) {
  Fixture* f = Ready();
  if (!f || size > (1u << 14)) return 0;
  const std::string fragment(reinterpret_cast<const char*>(data), size);
  // The added window comes after the fragment, and its element `e` refers to the names fade, box,
  // p and b, which the fragment may define. A fragment that breaks the XML leaves no interface,
  // and the result is 0.
  Document doc("<zml><interface>" + fragment +
               "<window><e opacity=\"fade\" r=\"box\" offset=\"box\" alignment=\"fade\" palette=\"p\" "
               "blend_curve=\"b\"/></window></interface></zml>");
  IXmlElement* interface = Child(doc.Root(), "interface");
  if (!interface) return 0;
  ZmlErrorCollector collector;
  IZmlInterfaceDefinition* d = f->definition.Get();
  uint32_t c = testsupport::kChecksumStart;
  FontDesc base;
  base.kind = kFontSystem;
  base.faceName = TStringA("DejaVu Sans");
  base.size = 10;
  base.styleFlags = 9;

  // The fragment's elements, and their children one level down (maps inside windows and the like).
  std::vector<IXmlElement*> elements;
  const int count = interface->CountChildren(kXmlElement);
  // The limit is tested once per top-level element, each of which may add itself and 16 children,
  // so the list can reach 255 + 17 = 272 entries.
  for (int i = 0; i < count && elements.size() < 256; ++i) {
    IXmlElement* e = interface->GetChild(i, kXmlElement);
    if (!e) continue;
    elements.push_back(e);
    const int inner = e->CountChildren(kXmlElement);
    for (int k = 0; k < inner && k < 16; ++k)
      if (IXmlElement* child = e->GetChild(k, kXmlElement)) elements.push_back(child);
  }
  for (IXmlElement* e : elements) {
    TString<char> name;
    e->GetName(name);
    const std::string tag(name.Chars() ? name.Chars() : "");
    // Elements with other names are passed over, among them the added window and its `e`, which
    // are in the list too.
    if (tag == "fontstyle") {
      ZmlFontStyle style;
      c = MixChecksum(c, style.Parse(e, d));
      FontDesc out;
      c = MixChecksum(c, static_cast<uint32_t>(style.ToDescription(base, &out)));
      c = MixChecksum(c, static_cast<uint32_t>(out.size ^ out.styleFlags ^ out.characters.Length()));
      // The same style applied to an empty description, where it has no base face or size to fall
      // back on. Only the result code is used.
      c = MixChecksum(c, static_cast<uint32_t>(style.ToDescription(FontDesc(), &out)));
    } else if (tag == "palette") {
      c = MixChecksum(c, ZmlReadPaletteElement(e, d)->entries[200]);
    } else if (tag == "dock_point") {
      QorPtr<IPlacement> dock;
      c = MixChecksum(c, ZmlReadDockPoint(e, d, reinterpret_cast<IPlacement**>(dock.Out())));
    } else if (tag == "script") {
      c = MixChecksum(c, static_cast<uint32_t>(ZmlReadScriptText(e).Length()));
    } else if (tag == "point") {
      TPointF p{0, 0};
      c = MixPoint(c, ZmlReadPointElement(e, &p, ZmlReport::kReport, d) ? p : TPointF{});
    } else if (tag == "rect") {
      TRectF r{0, 0, 0, 0};
      c = MixRect(c, ZmlReadRectElement(e, &r, ZmlReport::kReport, d) ? r : TRectF{});
    } else if (tag == "color") {
      uint32_t colour = 0;
      c = MixChecksum(c, static_cast<uint32_t>(ZmlParseColor(ZmlElementText(e).Chars(), &colour, e, d)) ^ colour);
    }
  }
  // The element the harness added is in the last window (the fragment may hold windows of its own).
  const int windows = interface->CountChildrenNamed("window", kXmlElement);
  IXmlElement* user = Child(interface->FindChildNamed("window", windows - 1, kXmlElement), "e");
  // `user` may be null, since a fragment can close the interface itself and so push the added
  // window out of it.
  if (user) c = Curves(c, user, d);
  return MixChecksum(c, static_cast<uint32_t>(ZmlErrorCollector::Text().Length()));
}

namespace {

// The drawing every style and window of an input gets: a small surface, each state, a few moments
// of an animation and fades.
QorPtr<ISurface> Canvas() {
  QorPtr<ISurface> surface = markup_services::NewSurface();
  if (surface && !surface->CreateSized(24, 20, false)) surface.Reset();
  return surface;
}

uint32_t MixPixels(uint32_t c, ISurface* surface) {
  SurfaceLockInfo info{};
  // A surface that cannot be locked leaves the checksum as it was.
  if (!surface->Lock(&info, kSurfaceRead)) return c;
  // Samples every third row and fifth column: 7 rows by 5 columns, 35 pixels, on a 24 by 20
  // surface. The pitch counts pixels here, not bytes, because it indexes an array of uint32_t.
  for (int32_t y = 0; y < info.height; y += 3)
    for (int32_t x = 0; x < info.width; x += 5)
      c = MixChecksum(c, static_cast<const uint32_t*>(info.pixels)[int64_t{y} * info.pitch + x]);
  surface->Unlock(&info, kSurfaceRead);
  return c;
}

// {opacity, angle, time, zoom, position}
const ZmlDrawState kMoments[] = {
    {1.0f, 0.0f, 0.0f, 1.0f, 0.0f}, {0.5f, 45.0f, 0.4f, 2.0f, 0.3f}, {0.0f, -720.0f, 1.0f, 0.0f, 1.0f}};

uint32_t DrawStyle(uint32_t c, IZmlImageStyle* style, ISurface* surface) {
  const TRect rects[] = {{0, 0, 24, 20}, {3, 2, 21, 19}, {5, 5, 6, 6}};
  for (const ZmlDrawState& moment : kMoments) {
    for (uint32_t states : {1u, 2u, 4u}) {
      // Clearing before each draw makes the pixels depend on that draw alone. One style is drawn
      // nine times: three moments by three state bits.
      surface->Clear(0x20406080u);
      const TRect& r = rects[states % 3];
      c = MixChecksum(c, style->Draw(&r, surface, states, &moment, moment.position));
      c = MixPixels(c, surface);
    }
  }
  return c;
}

// An input as a document of a package holding the fixture's PSD; 0 when it does not load.
QorPtr<ZmlDocument> LoadDocument(Fixture* f, const std::string& text, uint32_t* c) {
  QorPtr<ZmlDocument> document(new ZmlDocument);
  document->AddRef();
  // OpenMemory takes a pointer to writable characters, so it is given a copy. The copy is declared
  // before the file and so outlives it.
  std::string bytes = text;
  TFile file;
  if (bytes.empty() || !file.OpenMemory(&bytes[0], bytes.size(), false, W(u"fuzz.zml"), nullptr)) return {};
  ParseOptions options;
  options.language = TString<unsigned short>(W(u"english"));
  options.defaultFont.kind = kFontSystem;
  options.defaultFont.faceName = TStringA("DejaVu Sans");
  options.defaultFont.size = 10;
  TString<unsigned short> error;
  // The result code and the length of the error text are mixed in before the test, so inputs that
  // are refused in different ways can still give different checksums.
  const int result = document->Load(&file, f->archive.Get(), &options, &error, nullptr);
  *c = MixChecksum(*c, static_cast<uint32_t>(result) ^ static_cast<uint32_t>(error.Length()));
  if (result != kOk) return {};
  return document;
}

// A window definition read from its element against the interface, and its shape, hit codes and
// state images.
uint32_t PaintWindow(uint32_t c, IZmlInterfaceDefinition* d, IXmlElement* element, ISurface* surface) {
  QorPtr<ZmlWindowDefinition> w(new ZmlWindowDefinition);
  w->AddRef();
  // Parse is given no list of styles already read, so the definition reads its own `imagestyle`
  // children. It fails when the window type is unknown. The number 11 then marks the refusal, and
  // nothing is painted.
  if (!w->Parse(d, element)) return MixChecksum(c, 11);
  c = MixChecksum(c, w->GetWindowFlags() ^ static_cast<uint32_t>(w->GetScriptCount()));
  const TRect r{1, 1, 23, 19};
  QorPtr<IRegion> region = markup_services::NewRegion();
  if (region && w->GetShapeRegion(&r, region.Get())) c = MixChecksum(c, static_cast<uint32_t>(region->GetArea()));
  // The point lies inside the rectangle, which is one pixel smaller than the canvas on each side.
  const TPoint at{7, 9};
  c = MixChecksum(c, w->HitTest(&r, &at));
  const double weights[] = {0.25, 0.5, 0.25, 1, 0, 0, 0, 0, 1};
  const ZmlStateWeights sw{weights, 3};
  for (const ZmlDrawState& moment : kMoments) {
    surface->Clear(0x80402010u);
    c = MixChecksum(c, w->DrawStateImages(&r, surface, &sw, false, moment.opacity, &moment));
    c = MixPixels(c, surface);
  }
  return c;
}

}  // namespace

uint32_t ZmlDocuments(const uint8_t* data, size_t size) {
  Fixture* f = Ready();
  if (!f || size > (1u << 14)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  uint32_t c = testsupport::kChecksumStart;
  QorPtr<ZmlDocument> document = LoadDocument(f, text, &c);
  QorPtr<ISurface> surface = Canvas();
  if (!document || !surface) return c;
  // Created after the document has loaded. The error text of the load itself was already counted
  // in LoadDocument.
  ZmlErrorCollector collector;
  const int interfaces = document->GetInterfaceCount();
  for (int i = 0; i < interfaces && i < 8; ++i) {
    QorPtr<IZmlInterfaceDefinition> d;
    if (document->GetInterface(i, reinterpret_cast<IZmlInterfaceDefinition**>(d.Out())) != kOk) continue;
    // Each window type's list reads the whole interface; the windows' names are then looked up in
    // every table.
    for (const ZmlBuiltinWindowType& type : kZmlBuiltinWindowTypes) {
      StringArray<unsigned short> names;
      d->ListWindows(names, type.classId);
      c = MixChecksum(c, static_cast<uint32_t>(names.Count()));
      // With at most 8 interfaces, 10 types and 32 names from each list, no more than 2560 names
      // are looked up, and each style found costs nine draws.
      for (int n = 0; n < names.Count() && n < 32; ++n) {
        const unsigned short* name = names[n].Chars();
        TRectF r{0, 0, 0, 0};
        TPointF p{0, 0};
        uint32_t colour = 0;
        Guid found{};
        TString<unsigned short> script;
        FontDesc font;
        // One name is tried in six tables whatever kind of thing it names, and the result codes
        // are folded into one number. The values found are not mixed in.
        c = MixChecksum(c, static_cast<uint32_t>(d->FindRect(name, &r) ^ d->FindPoint(name, &p) ^
                                                 d->FindColor(name, &colour) ^ d->FindWindowType(name, &found) ^
                                                 d->FindScript(name, &script) ^ d->GetFont(name, nullptr, &font)));
        QorPtr<IZmlImageStyle> style;
        if (d->FindImageStyle(name, reinterpret_cast<IZmlImageStyle**>(style.Out())) == kOk)
          c = DrawStyle(c, style.Get(), surface.Get());
      }
    }
  }
  // The first interface's top windows read again as definitions of their own and painted.
  QorPtr<IZmlInterfaceDefinition> first;
  // The text is parsed a second time because PaintWindow needs XML elements of its own to read
  // from. PaintWindow releases its definition before it returns, so no definition outlives this
  // tree.
  Document xml(text);
  IXmlElement* interface = Child(xml.Root(), "interface");
  if (interface && document->GetInterface(0, reinterpret_cast<IZmlInterfaceDefinition**>(first.Out())) == kOk) {
    const int windows = interface->CountChildrenNamed("window", kXmlElement);
    for (int i = 0; i < windows && i < 16; ++i)
      c = PaintWindow(c, first.Get(), interface->FindChildNamed("window", i, kXmlElement), surface.Get());
  }
  c = MixChecksum(c, static_cast<uint32_t>(ZmlErrorCollector::Text().Length()));
  // `first` may still hold its interface during Unload. It is released when the function returns,
  // ahead of `document`, as locals are destroyed in reverse order.
  document->Unload();
  return c;
}

// A fragment of shapes, hit styles and image styles inside an interface of a document; every
// `imagestyle` of it read and drawn, every shape's region taken.
uint32_t ImageStyles(const uint8_t* data, size_t size) {
  Fixture* f = Ready();
  if (!f || size > (1u << 14)) return 0;
  const std::string fragment(reinterpret_cast<const char*>(data), size);
  const std::string text = "<?zml version=\"0.5\"?><zml><interface unique_name=\"i\">" + fragment +
                           "</interface></zml>";
  uint32_t c = testsupport::kChecksumStart;
  QorPtr<ZmlDocument> document = LoadDocument(f, text, &c);
  QorPtr<ISurface> surface = Canvas();
  QorPtr<IZmlInterfaceDefinition> d;
  // The tests run left to right, so GetInterface is called only on a loaded document. When one
  // fails, `c` still carries the outcome of the load.
  if (!document || !surface || document->GetInterface(0, reinterpret_cast<IZmlInterfaceDefinition**>(d.Out())) != kOk)
    return c;
  ZmlErrorCollector collector;
  Document xml(text);
  IXmlElement* interface = Child(xml.Root(), "interface");
  const int count = interface ? interface->CountChildren(kXmlElement) : 0;
  for (int i = 0; i < count && i < 64; ++i) {
    IXmlElement* e = interface->GetChild(i, kXmlElement);
    TString<char> name;
    if (!e) continue;
    e->GetName(name);
    const std::string tag(name.Chars() ? name.Chars() : "");
    if (tag == "imagestyle") {
      QorPtr<ZmlImageStyle> style(new ZmlImageStyle);
      style->AddRef();
      // The style is drawn even when Parse returns false, so Draw has to cope with a style that
      // was only partly read. The shape below is treated the same way.
      c = MixChecksum(c, style->Parse(d.Get(), e));
      c = DrawStyle(c, style.Get(), surface.Get());
    } else if (tag == "shape") {
      QorPtr<ZmlShape> shape(new ZmlShape);
      shape->AddRef();
      c = MixChecksum(c, shape->Parse(d.Get(), e));
      QorPtr<IRegion> region = markup_services::NewRegion();
      // The second rectangle starts left of 0 and reaches past the canvas. The first one returns
      // as the third, so the shape is asked again for a size it has already served, after a
      // different one. All three calls write to the same region object.
      for (const TRect& r : {TRect{0, 0, 24, 20}, TRect{-5, 3, 40, 9}, TRect{0, 0, 24, 20}}) {
        if (region && shape->GetRegion(&r, region.Get())) c = MixChecksum(c, static_cast<uint32_t>(region->GetArea()));
        const TPoint at{3, 4};
        c = MixChecksum(c, shape->HitTest(&r, &at));
      }
    }
  }
  c = MixChecksum(c, static_cast<uint32_t>(ZmlErrorCollector::Text().Length()));
  document->Unload();
  return c;
}

void Reset() {
  // Deleting null does nothing, so Reset may be called twice or before first use. With the pointer
  // cleared, the next call builds a new fixture in a new folder, and the sweep at program end
  // finds nothing to remove.
  delete TheFixture();
  TheFixture() = nullptr;
}

}  // namespace markupfuzz
