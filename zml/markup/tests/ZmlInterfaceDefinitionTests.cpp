// Interface definitions of loaded documents: the named tables and their look-up order, literal
// forms, window types and the registry, font styles by language, the fall-back to an including
// interface, the one error entry per load, the styles a window element scopes, and the first load
// raced by several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/Module.h"
#include "testsupport/zml/ProbeWindowType.h"
#include "zb_test_paths.h"
#include "zml/markup/IZmlHitStyle.h"
#include "zml/markup/IZmlImageStyle.h"
#include "zml/markup/IZmlShape.h"
#include "zml/markup/IZmlWindowClass.h"
#include "zml/markup/ZmlPalette.h"
#include "zml/markup/ZmlValues.h"
#include "zml/markup/ZmlWindowTypeRegistry.h"
#include "zml/markup/tests/MarkupTestBed.h"

namespace {

using markuptest::N;
using markuptest::Skin;
using markuptest::U;
using markuptest::ZmlText;

// A null style gives "(none)", so a failed look-up shows up as a readable mismatch in the test's
// output instead of a crash.
std::string NameOf(IZmlImageStyle* style) {
  TString<unsigned short> name;
  return style ? N(style->GetName(name)) : "(none)";
}

// The search resumes one character after each hit, so overlapping matches count separately: "aa"
// is found twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Load turns markup into an interface held by the caller's Skin, and Found wraps the look-ups that
// answer through a pointer to an interface pointer.
class ZmlInterfaces : public markuptest::MarkupSuite {
 protected:
  QorPtr<IZmlInterfaceDefinition> Load(Skin& skin, const std::string& body, const char* language = "english",
                                       IZmlInterfaceDefinition* parent = nullptr) {
    EXPECT_EQ(kOk, skin.Load(ZmlText(body), language, parent));
    return skin.Interface();
  }
  // The caller passes the look-up as a lambda, since each table has its own method and interface
  // type. The look-up's code goes to result when one is given; otherwise a failure shows only as
  // an empty pointer.
  template <class I, class Find>
  static QorPtr<I> Found(Find find, const char16_t* name, int* result = nullptr) {
    QorPtr<I> out;
    const int r = find(U(name).Chars(), reinterpret_cast<I**>(out.Out()));
    if (result) *result = r;
    return out;
  }
};

TEST_F(ZmlInterfaces, LaterStylesHideEarlierOnesAndEarlierValuesWin) {
  Skin skin;
  auto d = Load(skin,
                "<rect name=\"twice\">1,1,1,1</rect><rect name=\"TWICE\">2,2,2,2</rect>\n"
                "<point name=\"p\">5,6</point><point name=\"p\">7,8</point>\n"
                "<color name=\"red\">#FF0000</color><color name=\"red\">#00FF00</color>\n"
                "<color name=\"attr\" color=\"#00FF00\"/>\n"
                "<property name=\"prop\" a=\"1\"/><property name=\"PROP\" a=\"2\"/>\n"
                "<script name=\"s\">first</script><script name=\"s\">second</script>\n"
                "<palette name=\"pal\"><cp x=\"0\" color=\"#000000\"/><cp x=\"1\" color=\"#FFFFFF\"/></palette>\n"
                "<imagestyle name=\"look\"/><imagestyle name=\"LOOK\"/>\n"
                "<shape name=\"sh\"><shape_rect/></shape><shape name=\"sh\"><shape_ellipse/></shape>\n");
  // The box starts at zeros, so a left edge of 1 can only come from the look-up: 1 is the first
  // entry and 2 would be the second. "TWICE" counts as the same name as "twice", because names are
  // compared without regard to case.
  TRectF r{0, 0, 0, 0};
  EXPECT_EQ(kOk, d->FindRect(U(u"twice").Chars(), &r));
  EXPECT_EQ(1, r.left) << "the first rect of a name";
  TPointF p{0, 0};
  EXPECT_EQ(kOk, d->FindPoint(U(u"P").Chars(), &p));
  EXPECT_EQ(5, p.x);
  uint32_t colour = 0;
  EXPECT_EQ(kOk, d->FindColor(U(u"Red").Chars(), &colour));
  // Six hex digits carry no alpha, so the colour read is opaque: #FF0000 becomes 0xFFFF0000. The
  // second "red" would have given 0xFF00FF00.
  EXPECT_EQ(0xFFFF0000u, colour);
  EXPECT_EQ(kErrNotFound, d->FindColor(U(u"attr").Chars(), &colour)) << "a colour is the element's text";
  TString<unsigned short> script;
  EXPECT_EQ(kOk, d->FindScript(U(u"s").Chars(), &script));
  EXPECT_EQ("first", N(script));
  QorPtr<ZmlPalette> palette;
  EXPECT_EQ(kOk, d->FindPalette(U(u"pal").Chars(), reinterpret_cast<ZmlPalette**>(palette.Out())));
  EXPECT_TRUE(palette);

  auto property = Found<IXmlElement>([&](auto n, auto o) { return d->FindProperty(n, o); }, u"prop");
  ASSERT_TRUE(property);
  EXPECT_EQ("2", N(ZmlAttributeText(property.Get(), "a"))) << "the last property of a name";
  auto style = Found<IZmlImageStyle>([&](auto n, auto o) { return d->FindImageStyle(n, o); }, u"look");
  // The two styles differ only in the spelling of their names, and a style keeps its name as
  // written, so the upper-case answer identifies the second one.
  EXPECT_EQ("LOOK", NameOf(style.Get())) << "the last style of a name";
  auto shape = Found<IZmlShape>([&](auto n, auto o) { return d->FindShape(n, o); }, u"sh");
  ASSERT_TRUE(shape);
  // The corner of the box tells the two shapes apart: (0, 0) lies in the rectangle that fills the
  // box but outside the ellipse inscribed in it, so a miss means the ellipse was found.
  const TRect box{0, 0, 10, 10};
  const TPoint corner{0, 0};
  EXPECT_FALSE(shape->HitTest(&box, &corner)) << "the later shape, the ellipse";
}

TEST_F(ZmlInterfaces, LiteralFormsNeedNoEntry) {
  Skin skin;
  // The skin declares a hit style under the name DRAG with a different code, LEFT, so that the
  // check further down shows which of the two wins: the element-mode word is tried before the
  // table of named styles.
  auto d = Load(skin, "<hitstyle name=\"DRAG\" default_hitcode=\"LEFT\"/>\n");
  TRectF r{0, 0, 0, 0};
  EXPECT_EQ(kOk, d->FindRect(U(u"1,2,3,4").Chars(), &r));
  // The last of the four numbers is checked, which shows that the whole list was read and not just
  // its start.
  EXPECT_EQ(4, r.bottom);
  TPointF p{0, 0};
  EXPECT_EQ(kOk, d->FindPoint(U(u"7,8").Chars(), &p));
  EXPECT_EQ(8, p.y);
  uint32_t colour = 0;
  EXPECT_EQ(kOk, d->FindColor(U(u"#00FF00").Chars(), &colour));
  EXPECT_EQ(0xFF00FF00u, colour);
  int result = 0;
  auto hit = Found<IZmlHitStyle>([&](auto n, auto o) { return d->FindHitStyle(n, o); }, u"drag", &result);
  ASSERT_EQ(kOk, result);
  const TRect box{0, 0, 4, 4};
  const TPoint inside{1, 1};
  uint32_t drag = 0;
  // The expected code comes from the parser of element-mode words itself, so the test does not
  // depend on the number behind DRAG.
  ZmlParseElementMode(U(u"DRAG").Chars(), &drag);
  EXPECT_EQ(drag, hit->HitTest(&box, &inside)) << "element-mode words make a style of that code";
  Guid type{};
  // A class ID written out as text is accepted in place of a type name, provided it is a known
  // window type; here it is the button's.
  EXPECT_EQ(kOk, d->FindWindowType(U(u"A4119600-7C74-4901-A85A-96D5A00B33D5").Chars(), &type));
  EXPECT_EQ(CLSID_ZmlButtonWindow, type);

  // A null name or a null result pointer is refused as an invalid parameter, even when the other
  // argument is good. That differs from a well-formed name that is neither a literal nor an entry,
  // which is answered with not found.
  EXPECT_EQ(kErrInvalidParameter, d->FindRect(nullptr, &r));
  EXPECT_EQ(kErrInvalidParameter, d->FindRect(U(u"1,2,3,4").Chars(), nullptr));
  EXPECT_EQ(kErrInvalidParameter, d->FindScript(nullptr, nullptr));
  EXPECT_EQ(kErrNotFound, d->FindRect(U(u"none").Chars(), &r));
  EXPECT_EQ(kErrNotFound, d->FindPoint(U(u"none").Chars(), &p));
  EXPECT_EQ(kErrNotFound, d->FindColor(U(u"none").Chars(), &colour));
}

TEST_F(ZmlInterfaces, KeywordParsers) {
  Skin skin;
  auto d = Load(skin, "");
  int32_t value = -1;
  EXPECT_EQ(kOk, d->ParseTileMode(U(u"tile").Chars(), &value));
  EXPECT_EQ(kZmlFillTile, value);
  EXPECT_EQ(kOk, d->ParseScrollMode(U(u"vertical pingpong reverse").Chars(), &value));
  // The words of a scroll mode are combined into one number, so all three must have been read to
  // give this value. Text layouts below take a comma between their words as well.
  EXPECT_EQ(0x10102, value);
  EXPECT_EQ(kOk, d->ParseTextLayout(U(u"h_center, v_center").Chars(), &value));
  EXPECT_EQ(kErrNotFound, d->ParseTextLayout(U(u"middle").Chars(), &value));
  EXPECT_EQ(kErrInvalidParameter, d->ParseTileMode(nullptr, &value));
  uint64_t mode = 0;
  EXPECT_EQ(kOk, d->ParseBlendMode(U(u"MULTIPLY").Chars(), &mode));
  EXPECT_NE(0u, mode);
  EXPECT_EQ(kErrNotFound, d->ParseBlendMode(U(u"sideways").Chars(), &mode));
}

TEST_F(ZmlInterfaces, WindowTypesComeOnlyFromTheRegistry) {
  Skin skin;
  // The first element tries to give the built-in name "button" another class; the second names a
  // class that is not registered yet.
  auto d = Load(skin, "<windowtype name=\"button\" uid=\"11111111-2222-3333-4444-555555555555\"/>\n"
                      "<windowtype name=\"Probe\" uid=\"" + std::string(kProbeWindowTypeText) + "\"/>\n");
  Guid type{};
  EXPECT_EQ(kOk, d->FindWindowType(U(u"BUTTON").Chars(), &type));
  EXPECT_EQ(CLSID_ZmlButtonWindow, type) << "a built-in name keeps its class";
  EXPECT_EQ(kOk, d->FindWindowType(U(u"console").Chars(), &type));
  EXPECT_EQ(CLSID_ZmlConsoleWindow, type);
  const TString<unsigned short> probeText = TString<unsigned short>(TString<char>(kProbeWindowTypeText));
  // Unlike the other tables, an unknown window type is answered with invalid parameter rather than
  // not found. The same holds for an unregistered class ID, an empty name and a name found
  // nowhere.
  EXPECT_EQ(kErrInvalidParameter, d->FindWindowType(U(u"Probe").Chars(), &type)) << "not a registered type";
  EXPECT_EQ(kErrInvalidParameter, d->FindWindowType(probeText.Chars(), &type));
  EXPECT_EQ(kErrInvalidParameter, d->FindWindowType(U(u"").Chars(), &type));
  EXPECT_EQ(kErrInvalidParameter, d->FindWindowType(U(u"nothing").Chars(), &type));

  // The registry belongs to the process and not to an interface. The interface loaded above sees
  // the new type without a reload, because the registry is consulted at each look-up. A
  // registration left behind would make the next test's own registration fail with already exists.
  ASSERT_EQ(kOk, ZmlRegisterWindowType(CLSID_ProbeWindowType));
  EXPECT_EQ(kErrAlreadyExists, ZmlRegisterWindowType(CLSID_ProbeWindowType));
  type = Guid{};
  EXPECT_EQ(kOk, d->FindWindowType(U(u"probe").Chars(), &type));
  EXPECT_EQ(CLSID_ProbeWindowType, type);
  // The ID is cleared between the two look-ups; otherwise the second check could pass on the value
  // the first one left.
  type = Guid{};
  EXPECT_EQ(kOk, d->FindWindowType(probeText.Chars(), &type));
  EXPECT_EQ(CLSID_ProbeWindowType, type);
  EXPECT_EQ(kOk, ZmlUnregisterWindowType(CLSID_ProbeWindowType));
  EXPECT_EQ(kErrNotFound, ZmlUnregisterWindowType(CLSID_ProbeWindowType));
  // Built-in types cannot be taken out of the registry, and asking for it is a different error
  // from naming a type that is not in it.
  EXPECT_EQ(kErrPermissionDenied, ZmlUnregisterWindowType(CLSID_ZmlGenericWindow));
  EXPECT_EQ(kErrInvalidParameter, d->FindWindowType(U(u"probe").Chars(), &type));
}

// A skin that names a class ID of another library as a window type gets the window-type error, and
// the framework is never asked for that class: the library serving it stays unloaded. Once the
// class is a registered window type, the same request does reach that library.
TEST_F(ZmlInterfaces, AnUnregisteredWindowTypeLoadsNoLibrary) {
  // Loaded modules are process-wide state. If the library were already in, the later check that it
  // is still unloaded would say nothing, so the test stops here.
  ASSERT_FALSE(platform::IsModuleLoaded(ZB_ZML_PROBE_WINDOWTYPE_SO));
  Skin skin;
  markuptest::ConsoleLines console;
  // The two windows ask for the same class in two ways, one through the name a windowtype element
  // gives it and one by its ID as text, and each must produce its own error.
  auto d = Load(skin, "<windowtype name=\"Probe\" uid=\"" + std::string(kProbeWindowTypeText) + "\"/>\n"
                      "<window name=\"main\" type=\"Probe\"/>\n"
                      "<window name=\"other\" type=\"" + std::string(kProbeWindowTypeText) + "\"/>\n");
  StringArray<unsigned short> names;
  // The look-up triggers the reading of the elements, so the console is read only after it.
  EXPECT_EQ(0, d->ListWindows(names, CLSID_ProbeWindowType).Count());
  const std::string log = console.Since();
  EXPECT_NE(std::string::npos, log.find("Unknown WindowType: \"Probe\"")) << log;
  EXPECT_NE(std::string::npos, log.find("Unknown WindowType: \"" + std::string(kProbeWindowTypeText) + "\""));
  // Here the class is asked for directly, without going through the skin, and it must be refused
  // before any library is opened.
  EXPECT_EQ(nullptr, d->CreateWindowInstance(d.Get(), CLSID_ProbeWindowType, nullptr));
  EXPECT_FALSE(platform::IsModuleLoaded(ZB_ZML_PROBE_WINDOWTYPE_SO));

  ASSERT_EQ(kOk, ZmlRegisterWindowType(CLSID_ProbeWindowType));
  // The result is left unchecked on purpose: what counts is that the request reached the library,
  // which the next line tests.
  d->CreateWindowInstance(d.Get(), CLSID_ProbeWindowType, nullptr);
  EXPECT_TRUE(platform::IsModuleLoaded(ZB_ZML_PROBE_WINDOWTYPE_SO)) << "a registered type is made by its library";
  ZmlUnregisterWindowType(CLSID_ProbeWindowType);
}

TEST_F(ZmlInterfaces, FontStylesFollowTheInterfacesLanguage) {
  const std::string body =
      "<fontstyle name=\"title\" face=\"Neutral\"/>\n"
      "<fontstyle name=\"title\" face=\"English\" language=\"ENGLISH\"/>\n"
      "<fontstyle name=\"title\" face=\"Second\"/>\n"
      "<fontstyle name=\"body\" face=\"German\" language=\"german\"/>\n";
  // For English, the entry with the matching language wins although a neutral one stands before
  // it. For German, no title matches, so the first neutral entry is taken and not "Second". The
  // body font exists in German alone, and with no neutral entry to fall back on, English finds
  // nothing.
  const struct {
    const char* language;
    const char* title;
    int body;
  } kCases[] = {{"english", "English", kErrNotFound}, {"german", "Neutral", 0}};
  for (const auto& c : kCases) {
    Skin skin;
    auto d = Load(skin, body, c.language);
    ParseOptions options;
    d->GetParseOptions(options);
    FontDesc font;
    EXPECT_EQ(0, d->GetFont(U(u"Title").Chars(), &options.defaultFont, &font)) << c.language;
    EXPECT_EQ(c.title, std::string(font.faceName.Chars())) << c.language;
    EXPECT_EQ(c.body, d->GetFont(U(u"body").Chars(), &options.defaultFont, &font)) << c.language;
    EXPECT_EQ(0, d->GetFont(nullptr, &options.defaultFont, &font));
    EXPECT_EQ("DejaVu Sans", std::string(font.faceName.Chars())) << "no name: the default";
    EXPECT_EQ(kErrInvalidParameter, d->GetFont(U(u"title").Chars(), &options.defaultFont, nullptr));
  }
}

// An interface loaded with a parent falls back to it for whatever it lacks itself, its own entries
// first; without a parent the look-ups answer not found.
TEST_F(ZmlInterfaces, AnIncludingInterfaceIsAskedForWhatIsMissing) {
  // The parent's skin is declared first and so is destroyed last, after the skin whose interface
  // refers to it.
  Skin base;
  auto parent = Load(base,
                     "<rect name=\"shared\">1,1,1,1</rect><rect name=\"own\">9,9,9,9</rect>\n"
                     "<script name=\"greet\">hello</script>\n"
                     "<windowtype name=\"Alias\" uid=\"4B87D871-D052-4C83-82A3-9B5C8C00BA77\"/>\n"
                     "<imagestyle name=\"frame\"><color_fill color=\"#102030\"/></imagestyle>\n");
  Skin skin;
  markuptest::ConsoleLines console;
  auto d = Load(skin,
                "<rect name=\"own\">2,2,2,2</rect>\n"
                "<window name=\"w\" type=\"alias\"><imagestyle name=\"background\"><include source=\"frame\"/>"
                "</imagestyle></window>\n",
                "english", parent.Get());
  TRectF r{0, 0, 0, 0};
  EXPECT_EQ(kOk, d->FindRect(U(u"shared").Chars(), &r));
  EXPECT_EQ(1, r.left);
  EXPECT_EQ(kOk, d->FindRect(U(u"own").Chars(), &r));
  EXPECT_EQ(2, r.left) << "its own first";
  TString<unsigned short> script;
  EXPECT_EQ(kOk, d->FindScript(U(u"greet").Chars(), &script));
  EXPECT_EQ(kErrNotFound, d->FindRect(U(u"nowhere").Chars(), &r));
  Guid type{};
  EXPECT_EQ(kErrInvalidParameter, d->FindWindowType(U(u"nowhere").Chars(), &type));
  StringArray<unsigned short> names;
  // The window's type "alias" is resolved through the parent's windowtype element, whose ID is
  // that of the generic window.
  EXPECT_EQ(1, d->ListWindows(names, CLSID_ZmlGenericWindow).Count()) << "a window of the parent's type name";
  // A log without errors also shows that the include of "frame" inside the window was found in the
  // parent.
  EXPECT_EQ(std::string::npos, console.Since().find("Error loading ZML")) << console.Since();
  auto frame = Found<IZmlImageStyle>([&](auto n, auto o) { return d->FindImageStyle(n, o); }, u"frame");
  EXPECT_EQ("frame", NameOf(frame.Get()));
  QorPtr<IZmlInterfaceDefinition> up;
  EXPECT_EQ(kOk, d->GetParent(reinterpret_cast<IZmlInterfaceDefinition**>(up.Out())));
  EXPECT_EQ(parent.Get(), up.Get());
  // Having no parent is a success with an empty result, not an error. The pointer held the parent
  // from the call before, so this also shows that it is cleared.
  EXPECT_EQ(kOk, parent->GetParent(reinterpret_cast<IZmlInterfaceDefinition**>(up.Out())));
  EXPECT_FALSE(up);
}

// Every bad element of one load ends in one log entry, each with its tag and line, however many
// look-ups and threads trigger the load.
TEST_F(ZmlInterfaces, ABrokenInterfaceLogsOneEntry) {
  Skin skin;
  markuptest::ConsoleLines console;
  auto d = Load(skin,
                "<rect name=\"1bad\">0,0,1,1</rect>\n"             // line 4
                "<property name=\"no way\"/>\n"                    // line 5
                "<window name=\"w\" type=\"Nope\"><window name=\"child\"/></window>\n"  // line 6
                "<window name=\"v\" shape=\"absent\"/>\n"          // line 7
                "<color name=\"c\">#FF0000</color>\n");
  // Four threads race to trigger the first load. They only count their successes, and the log is
  // read after all of them have been joined, when the entry is complete.
  std::vector<std::thread> threads;
  std::atomic<int> found{0};
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      // Windows are asked for first, as the application's first call makes them.
      uint32_t colour = 0;
      StringArray<unsigned short> names;
      // Exactly one window is listed: "w" is dropped for its unknown type, while "v" stays
      // although its shape is missing. The && keeps the order, windows before the colour.
      if (d->ListWindows(names, CLSID_ZmlGenericWindow).Count() == 1 && d->FindColor(U(u"c").Chars(), &colour) == kOk)
        ++found;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(4, found.load());
  TRectF r{0, 0, 0, 0};
  EXPECT_EQ(kErrNotFound, d->FindRect(U(u"1bad").Chars(), &r));
  const std::string log = console.Since();
  EXPECT_EQ(1u, Count(log, "Error loading ZML:")) << log;
  TString<unsigned short> resource;
  // The resource name is taken from the interface, since the test does not fix it itself.
  d->GetAttribute(resource, "resource_name");
  const std::string expected[] = {
      "Error loading ZML:\nInterface: \tmain\nResource: \t" + N(resource) + "\n",
      "Error in tag <rect> on line (4):\n\t\"1bad\" is not a valid name identifier.\n",
      "Error in tag <property> on line (5):\n\t\"no way\" is not a valid name identifier.\n",
      "Error in tag <window> on line (6):\n\tUnknown WindowType: \"Nope\"\n",
      "Error in tag <window> on line (7):\n\tCouldn't find shape: \"absent\"\n",
  };
  for (const std::string& e : expected) EXPECT_NE(std::string::npos, log.find(e)) << e << "\nin:\n" << log;
  // The total rules out further errors, such as one for the child of the dropped window or a
  // repeat from another thread.
  EXPECT_EQ(4u, Count(log, "Error in tag")) << log;
}

// The styles a window element declares are there for it and its children while they are read, and
// gone afterwards unless they stood first in their table.
TEST_F(ZmlInterfaces, WindowElementsScopeTheirStyles) {
  const std::string windows =
      "<window name=\"outer\">\n"
      "  <imagestyle name=\"scoped\"><color_fill color=\"#0000FF\"/></imagestyle>\n"
      "  <window name=\"inner\"><imagestyle name=\"background\"><include source=\"scoped\"/></imagestyle></window>\n"
      "</window>\n"
      "<window name=\"later\"><imagestyle name=\"background\"><include source=\"scoped\"/></imagestyle></window>\n";
  // With "global" already in the table, "scoped" is removed once "outer" has been read. With
  // nothing in front, "scoped" is the first entry, stays, and the later window finds it too.
  const struct {
    const char* before;
    bool kept;
  } kCases[] = {{"<imagestyle name=\"global\"/>\n", false}, {"", true}};
  for (const auto& c : kCases) {
    Skin skin;
    markuptest::ConsoleLines console;
    auto d = Load(skin, c.before + windows);
    int result = 0;
    Found<IZmlImageStyle>([&](auto n, auto o) { return d->FindImageStyle(n, o); }, u"scoped", &result);
    EXPECT_EQ(c.kept ? kOk : kErrNotFound, result) << c.before;
    const std::string log = console.Since();
    EXPECT_EQ(c.kept ? 0u : 1u, Count(log, "Error in tag <include> on line (9):\n\tsource=\"scoped\"\nNot found."))
        << "only the later window's include fails: " << log;
    EXPECT_EQ(c.kept ? 0u : 1u, Count(log, "Error in tag")) << log;
  }
}

// Neither a nested window nor one without a name is listed. A window without a type counts as
// generic, just like one that says so, and the names come in document order.
TEST_F(ZmlInterfaces, ListWindowsNamesTopLevelWindowsOfAType) {
  Skin skin;
  auto d = Load(skin,
                "<window name=\"a\"><window name=\"nested\"/></window>\n<window type=\"Button\" name=\"b\"/>\n"
                "<window/>\n<window name=\"c\" type=\"generic\"/>\n");
  StringArray<unsigned short> names;
  d->ListWindows(names, CLSID_ZmlGenericWindow);
  ASSERT_EQ(2, names.Count());
  EXPECT_EQ("a", N(names[0]));
  EXPECT_EQ("c", N(names[1]));
  // The same array is passed again after holding two names, and the count is 1, so a call's answer
  // does not include what earlier calls listed.
  EXPECT_EQ(1, d->ListWindows(names, CLSID_ZmlButtonWindow).Count());
  EXPECT_EQ(0, d->ListWindows(names, CLSID_ZmlEditBoxWindow).Count());
}

}  // namespace
