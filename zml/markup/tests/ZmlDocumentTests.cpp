// Markup documents loaded from folder packages: the console's report, the version instruction, the
// document's own errors and the parser's, the interfaces' attributes and languages, look-ups by
// index and unique name, and definitions that outlive their document.
#include <gtest/gtest.h>

#include <string>

#include "zml/markup/IZmlImageStyle.h"
#include "zml/markup/IZmlWindowClass.h"
#include "zml/markup/tests/MarkupTestBed.h"

namespace {

using markuptest::N;
using markuptest::Skin;
using markuptest::U;
using markuptest::ZmlText;

// Each test writes its markup into a folder package through Skin, then asks the loaded document,
// or the definitions it hands out, for the results. The helpers here turn those answers into
// std::string, so that expectations compare plain text and print readably when they fail.
class ZmlDocuments : public markuptest::MarkupSuite {
 protected:
  static std::string Attribute(IZmlInterfaceDefinition* d, const char* name) {
    TString<unsigned short> out;
    return N(d->GetAttribute(out, name));
  }
  // Gives the language a definition settled on at load, which is how the tests observe the choice
  // made from the caller's language and the interface's own attributes.
  static std::string Language(IZmlInterfaceDefinition* d) {
    ParseOptions options;
    return N(d->GetParseOptions(options).language);
  }
  // The console's text from its first non-empty line.
  static std::string Logged(const markuptest::ConsoleLines& console) {
    std::string text = console.Since();
    // Text that is empty or only newlines has no first other character; using its size as the
    // start then gives an empty string, where passing npos to substr would throw. "\n\nLoaded"
    // gives "Loaded".
    return text.substr(text.find_first_not_of('\n') == std::string::npos ? text.size() : text.find_first_not_of('\n'));
  }
  // The name the document goes by in the console's report, in the resource_name attribute and in
  // parser errors: the archive's name, a backslash and the entry, whatever separator the
  // platform's folders use.
  static std::string PackageName(const Skin& skin) {
    TString<unsigned short> name;
    skin.archive->GetName(name);
    return N(name) + "\\skin.zml";
  }
};

TEST_F(ZmlDocuments, AFolderPackageLoadsAndTheConsoleSaysSo) {
  Skin skin;
  markuptest::ConsoleLines console;
  ASSERT_EQ(kOk, skin.Load(ZmlText("<rect name=\"r\">1,2,3,4</rect>\n",
                                   "unique_name=\"main\" cosmetic_name=\"Main\" author=\"Ann\" url=\"http://a.example\" "
                                   "url_title=\"Ann's\" comments=\"none\"")));
  EXPECT_EQ("Loaded ZML File: \"" + PackageName(skin) + "\"\n    1 interface(s) found\n\n", Logged(console));
  ASSERT_EQ(1, skin.document->GetInterfaceCount());
  QorPtr<IZmlInterfaceDefinition> d = skin.Interface();
  // Some attributes are asked for under another name than the markup gives them: url is read as
  // author_url and url_title as author_url_title, while asking for url itself gives an empty
  // string. resource_name is not in the markup at all but comes from the package.
  const struct {
    const char* name;
    std::string value;
  } kAttributes[] = {{"unique_name", "main"},           {"cosmetic_name", "Main"},
                     {"author", "Ann"},                 {"author_url", "http://a.example"},
                     {"author_url_title", "Ann's"},     {"comments", "none"},
                     {"resource_name", PackageName(skin)}, {"url", ""}};
  for (const auto& a : kAttributes) EXPECT_EQ(a.value, Attribute(d.Get(), a.name)) << a.name;
  TRectF r{0, 0, 0, 0};
  EXPECT_EQ(kOk, d->FindRect(U(u"r").Chars(), &r));
  // The four numbers are edges, not a size: in "1,2,3,4" the third is the right edge, so the width
  // would be 2.
  EXPECT_EQ(3, r.right);
  EXPECT_EQ("english", Language(d.Get()));
}

TEST_F(ZmlDocuments, TheVersionInstructionDecides) {
  // The value counts by its leading number, so 0.50, .5 and 0.5beta all pass as 0.5, while 0x0
  // does not. The attribute's name is matched in any case, but a stray # before it keeps the
  // version from being found.
  const struct {
    std::string header;
    int result;
    const char* error;
  } kCases[] = {
      {"<?zml version=\"0.5\"?>", kOk, ""},
      {"<?zml version=\"0.50\"?>", kOk, ""},
      {"<?zml version=\".5\"?>", kOk, ""},
      {"<?zml VERSION=\"0.5\"?>", kOk, ""},
      {"<?zml version = \"0.5\" ?>", kOk, ""},
      {"<?zml version=\"0.5beta\"?>", kOk, ""},
      {"<?zml version=\"0.6\"?>", kErrUnknown, "Bad ZML version"},
      {"<?zml version=\"0x0\"?>", kErrUnknown, "Bad ZML version"},
      {"<?zml release=\"0.5\"?>", kErrUnknown, "Bad ZML version"},
      {"<?zml version?>", kErrUnknown, "Bad ZML version"},
      {"<?zml # version=\"0.5\"?>", kErrUnknown, "Bad ZML version"},
      {"", kErrUnknown, "Bad ZML version"},
  };
  // The body is the same valid interface each time, so the header alone decides; a refused
  // document must also be left with no interfaces.
  for (const auto& c : kCases) {
    Skin skin;
    EXPECT_EQ(c.result, skin.Load(c.header + "\n<zml><interface unique_name=\"a\"/></zml>\n")) << c.header;
    EXPECT_EQ(c.error, N(skin.error)) << c.header;
    EXPECT_EQ(c.result == kOk ? 1 : 0, skin.document->GetInterfaceCount()) << c.header;
  }
  // The second text has neither a version instruction nor the right root, yet the error names the
  // root: a wrong root takes precedence over a bad version.
  for (const char* text : {"<?zml version=\"0.5\"?>\n<skin/>\n", "<skin><interface/></skin>\n"}) {
    Skin skin;
    EXPECT_EQ(kErrUnknown, skin.Load(text)) << text;
    EXPECT_EQ("Not an ZML Document!", N(skin.error)) << text;
  }
}

TEST_F(ZmlDocuments, LoadRefusesWhatItCannotUse) {
  Skin empty;
  markuptest::ConsoleLines console;
  // A well-formed document without interfaces fails to load, although the console still reports it
  // as loaded with 0 interfaces.
  EXPECT_EQ(kErrInvalidParameter, empty.Load("<?zml version=\"0.5\"?>\n<zml><other/></zml>\n"));
  EXPECT_EQ("Loaded ZML File: \"" + PackageName(empty) + "\"\n    0 interface(s) found\n\n", Logged(console));
  EXPECT_EQ(0, empty.document->GetInterfaceCount());
  QorPtr<IZmlInterfaceDefinition> none;
  EXPECT_EQ(kErrNotFound, empty.document->GetInterface(0, reinterpret_cast<IZmlInterfaceDefinition**>(none.Out())));

  Skin skin;
  ASSERT_EQ(kOk, skin.Load(ZmlText("")));
  ParseOptions options;
  options.language = U(u"english");
  EXPECT_EQ(kErrInvalidParameter, skin.document->LoadFromPackage(skin.archive.Get(), "skin.zml", &options, nullptr,
                                                                 nullptr))
      << "a loaded document refuses another load";
  EXPECT_EQ(1, skin.document->GetInterfaceCount());
  // Without this the loads below would be refused merely because the document is still loaded,
  // with the same kErrInvalidParameter that two of them expect for other reasons.
  skin.document->Unload();
  EXPECT_EQ(kErrResourceUnavailable,
            skin.document->LoadFromPackage(skin.archive.Get(), "absent.zml", &options, nullptr, nullptr));
  // The entry exists this time, so the refusal comes from the empty language.
  options.language = TString<unsigned short>();
  EXPECT_EQ(kErrInvalidParameter, skin.document->LoadFromPackage(skin.archive.Get(), "skin.zml", &options, nullptr,
                                                                 nullptr));
  EXPECT_EQ(kErrInvalidParameter, skin.document->LoadFromPackage(nullptr, "skin.zml", &options, nullptr, nullptr));
}

TEST_F(ZmlDocuments, AnXmlErrorGivesTheParsersTextWithLineAndName) {
  Skin skin;
  // The interface is never closed, so the end tag of the root does not match. The code must be
  // negative and differ from kErrUnknown, which the document uses for its own errors.
  const int result = skin.Load("<?zml version=\"0.5\"?>\n<zml>\n<interface>\n</zml>\n");
  EXPECT_LT(result, 0);
  EXPECT_NE(kErrUnknown, result);
  const std::string error = N(skin.error);
  EXPECT_NE(std::string::npos, error.find("on line 3 of file " + PackageName(skin))) << error;
  EXPECT_EQ(0, skin.document->GetInterfaceCount());
}

TEST_F(ZmlDocuments, EachInterfaceGetsItsLanguage) {
  // A caller's language found in the list, in any case, is kept in the caller's spelling. One that
  // is not listed gives way to default_language, or without that to english, here the first
  // listed. An empty or absent list accepts whatever the caller asks for. Commas and blanks both
  // separate the entries.
  const struct {
    const char* attributes;
    const char* caller;
    const char* chosen;
  } kCases[] = {
      {"languages=\"english, german\"", "GERMAN", "GERMAN"},
      {"languages=\"english, german\"", "French", "english"},
      {"languages=\"english german\" default_language=\"german\"", "French", "german"},
      {"languages=\"\"", "French", "French"},
      {"", "French", "French"},
  };
  for (const auto& c : kCases) {
    Skin skin;
    ASSERT_EQ(kOk, skin.Load(ZmlText("", std::string("unique_name=\"a\" ") + c.attributes), c.caller));
    EXPECT_EQ(c.chosen, Language(skin.Interface().Get())) << c.attributes << " / " << c.caller;
  }
}

TEST_F(ZmlDocuments, InterfacesByIndexAndByUniqueName) {
  Skin skin;
  ASSERT_EQ(kOk, skin.Load("<?zml version=\"0.5\"?>\n<zml>\n<interface unique_name=\"first\"/>\n<other/>\n"
                           "<interface unique_name=\"second\"><exports><window name=\"w\"/></exports></interface>\n"
                           "<interface unique_name=\"second\" cosmetic_name=\"later\"/>\n</zml>\n"));
  // The unrelated element between the interfaces is neither counted nor given an index, so the two
  // named "second" are at 1 and 2.
  ASSERT_EQ(3, skin.document->GetInterfaceCount());
  QorPtr<IZmlInterfaceDefinition> found;
  auto out = [&] { return reinterpret_cast<IZmlInterfaceDefinition**>(found.Out()); };
  ASSERT_EQ(kOk, skin.document->FindInterface(U(u"second").Chars(), out()));
  // Comparing pointers shows that both look-ups hand out the same definition object, not equal
  // copies.
  EXPECT_EQ(skin.Interface(1).Get(), found.Get()) << "the first of that name";
  QorPtr<IXmlElement> exports;
  EXPECT_EQ(kOk, found->GetExports(reinterpret_cast<IXmlElement**>(exports.Out())));
  EXPECT_EQ(1, exports->CountChildrenNamed("window", kXmlElement));
  // An interface without exports answers not found rather than giving an empty element.
  EXPECT_EQ(kErrNotFound, skin.Interface(0)->GetExports(reinterpret_cast<IXmlElement**>(exports.Out())));
  EXPECT_EQ(kErrNotFound, skin.document->FindInterface(U(u"Second").Chars(), out())) << "compared with case";
  EXPECT_EQ(kErrNotFound, skin.document->FindInterface(U(u"").Chars(), out()));
  // Valid indexes here are 0 to 2, so 3 is the first past the end.
  EXPECT_EQ(kErrNotFound, skin.document->GetInterface(3, out()));
  EXPECT_EQ(kErrNotFound, skin.document->GetInterface(-1, out()));
}

// A definition somebody holds reads everything before the document lets go of its XML, and works
// from its tables afterwards.
TEST_F(ZmlDocuments, AHeldDefinitionOutlivesItsDocument) {
  Skin skin;
  ASSERT_EQ(kOk, skin.Load(ZmlText("<rect name=\"r\">1,2,3,4</rect>\n<script name=\"s\">x = 1;</script>\n"
                                   "<imagestyle name=\"look\"><color_fill color=\"#FF0000\"/></imagestyle>\n"
                                   "<window name=\"w\" type=\"Button\"/>\n")));
  // Taken before the unload, since afterwards the document has no definition to give.
  QorPtr<IZmlInterfaceDefinition> held = skin.Interface();
  EXPECT_EQ(kOk, skin.document->Unload());
  // Drops the test's own reference as well, so the look-ups below cannot lean on the document.
  skin.document.Reset();
  TRectF r{0, 0, 0, 0};
  EXPECT_EQ(kOk, held->FindRect(U(u"r").Chars(), &r));
  EXPECT_EQ(4, r.bottom);
  TString<unsigned short> script;
  // The script is named "s": unlike an interface's unique name, a script's name is found in any
  // case.
  EXPECT_EQ(kOk, held->FindScript(U(u"S").Chars(), &script));
  EXPECT_EQ("x = 1;", N(script));
  QorPtr<IZmlImageStyle> style;
  EXPECT_EQ(kOk, held->FindImageStyle(U(u"look").Chars(), reinterpret_cast<IZmlImageStyle**>(style.Out())));
  StringArray<unsigned short> windows;
  // Windows are listed by class: the markup's type "Button" has to have been resolved to this
  // class id for "w" to appear.
  held->ListWindows(windows, CLSID_ZmlButtonWindow);
  ASSERT_EQ(1, windows.Count());
  EXPECT_EQ("w", N(windows[0]));
}

}  // namespace
