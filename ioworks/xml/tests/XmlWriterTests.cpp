// The writer and the entity conversions.
#include <gtest/gtest.h>

#include "ioworks/xml/tests/XmlTestSupport.h"
#include "zb_test_paths.h"

using namespace xmltest;

namespace {

std::string Write8(XmlDocument* doc, uint32_t flags) {
  TString<char> out;
  EXPECT_EQ(0, doc->GetRoot()->WriteXml8(&out, flags));
  return std::string(out.Chars(), static_cast<size_t>(out.Length()));
}

// Read and written back in column mode, a document keeps its bytes, in the
// 8-bit form and (after its mark) in the 16-bit form.
TEST(XmlWriter, ColumnModeRoundTripsFixtures) {
  for (const char* name : {"comments.xml", "entities.xml", "special.xml", "playlist.xml", "cdata.xml"}) {
    std::string text = ReadFile(std::string(ZB_SOURCE_DIR "/ioworks/xml/tests/data") + "/" + name);
    ASSERT_FALSE(text.empty()) << name;
    Doc doc;
    ASSERT_EQ(0, Load(doc.doc, text)) << name;
    EXPECT_EQ(text, Save(doc.doc, XmlEncoding::kUtf8, kXmlColumnMode)) << name;
    EXPECT_EQ(Utf16(text, ByteOrder::kLittleEndian), Save(doc.doc, XmlEncoding::kUtf16, kXmlColumnMode)) << name;
  }
}

// CDATA content joins the element's text; the markers come back while the
// text is unmodified, so a "<" inside a section can be written. Once the text
// is set anew it is plain text again.
TEST(XmlWriter, CDataSectionsComeBackUntilTheTextChanges) {
  Doc doc;
  ASSERT_EQ(0, Load(doc.doc, "<s>a<![CDATA[x < y]]>b<![CDATA[]]></s>"));
  IXmlElement* s = doc.doc->GetRoot()->GetChild(0, kXmlElement);
  ASSERT_NE(nullptr, s);
  EXPECT_STREQ("ax < yb", Narrow(TString<unsigned short>(s->GetTextPtr())).c_str());
  EXPECT_EQ("<s>a<![CDATA[x < y]]>b<![CDATA[]]></s>", Write8(doc.doc, kXmlModeCompact));
  TString<unsigned short> out;
  s->SetText(out, TString<unsigned short>(s->GetTextPtr()));
  TString<char> written;
  EXPECT_GT(0, doc.doc->GetRoot()->WriteXml8(&written, kXmlModeCompact));  // a bare "<" cannot be written
}

TEST(XmlWriter, AttributeValuesAreEncodedTextIsNot) {
  Doc doc;
  ASSERT_EQ(0, Load(doc.doc, "<a v=\"&quot;&lt;&amp;\xC3\xA9\" \"n m\"=\"1\">\"&lt;&amp;\xC3\xA9</a>"));
  EXPECT_EQ("<a v=\"&quot;&lt;&amp;&eacute;\" \"n m\"=\"1\">\"&lt;&amp;\xC3\xA9</a>\r\n", Write8(doc.doc, 0));
}

TEST(XmlWriter, Layouts) {
  Doc doc;
  ASSERT_EQ(0, Load(doc.doc, "<r><e a=\"1\" b=\"2\"/><s>short</s><t>one two\n three</t><c/></r>"));
  EXPECT_EQ(
      "<r>\r\n"
      "\t<e\r\n\t  a=\"1\"\r\n\t  b=\"2\"\r\n\t />\r\n"
      "\r\n\t<s>short</s>\r\n"
      "\r\n\t<t>one two\r\n\t\tthree</t>\r\n"
      "\r\n\t<c/>\r\n"
      "</r>\r\n",
      Write8(doc.doc, kXmlModeAligned | kXmlReflowText));
  EXPECT_EQ("<r><e a=\"1\" b=\"2\"/><s>short</s><t>one two three</t><c/></r>",
            Write8(doc.doc, kXmlModeCompact | kXmlReflowText));
  EXPECT_EQ("<r>\r\n\t<e a=\"1\" b=\"2\"/>\r\n\t<s>short</s>\r\n\t<t>one two three\r\n\t</t>\r\n\t<c/>\r\n</r>\r\n",
            Write8(doc.doc, 0x21));
  // Exact text: trimmed at the ends, tabs and line breaks inside as references, no layout added.
  Doc tabs;
  ASSERT_EQ(0, Load(tabs.doc, "<r><t>\n  a\tb\r\n c  \n</t></r>"));
  const std::string exact = Write8(tabs.doc, kXmlModeBreaks | kXmlExactText);
  EXPECT_EQ("<r>\r\n\t<t>a&#9;b&#13;&#10; c</t>\r\n</r>\r\n", exact);
  Doc back;
  ASSERT_EQ(0, Load(back.doc, exact));
  EXPECT_EQ(exact, Write8(back.doc, kXmlModeBreaks | kXmlExactText)) << "a second save writes the same bytes";
}

TEST(XmlWriter, EntityDeclarationsComeFirstAndReadBack) {
  Doc doc;
  doc->Root().InsertChild("a", kXmlElement, -1);
  doc->AddEntity(Wide("e"), Wide("&amp;x"));
  std::string text = Write8(doc.doc, 0);
  EXPECT_EQ("<!ENTITY \"e\" \"&amp;x\">\r\n<a/>\r\n", text);
  Doc back;
  ASSERT_EQ(0, Load(back.doc, text));
  ASSERT_EQ(1, back->GetEntityCount());
  EXPECT_EQ("&amp;x", Narrow(back->GetEntityAt(0)->writtenValue));
  EXPECT_EQ("&x", Narrow(back->GetEntityAt(0)->value));
}

// The lenient parser takes names the writer cannot copy as they stand (quotes,
// white space, "=", "/" or "!" at the start, an empty name), texts holding
// U+0000, U+03D1 in values and root text that stood beside markup without a
// node. Each document below is written in a form that reads back as the same
// tree, which writes again to the same bytes, or Save answers
// kErrInvalidParameter and writes nothing.
TEST(XmlWriter, WhatTheParserTakesWritesBackOrIsRefused) {
  using namespace std::string_literals;
  struct Case {
    const char* what;
    std::string in;
    const char* out;  // column mode, 8-bit; null: refused
  } const cases[] = {
      {"a space in names", R"(<"a b" "c d"="1"/>)", R"(<"a b" "c d"="1"/>)"},
      {"a quoted run inside a name", R"(<a"b c"d/>)", R"(<a"b c"d/>)"},
      {"a tab in a name", "<\"a\tb\"/>", "<\"a\tb\"/>"},
      {"= in an attribute's name", R"(<x "a=b"/>)", R"(<x "a=b"/>)"},
      {"/ at the end of a name", R"(<"a/" "b/"="1"></"a/">)", R"(<"a/" "b/"="1"></"a/">)"},
      {"a name that starts with /", R"(<"/x"/>)", R"(<"/x"/>)"},
      {"a name that starts with !", R"(<"!x"/>)", R"(<"!x"/>)"},
      {"an empty element name", "<></>", R"(<""></"">)"},
      {"an entity name with a quoted blank", R"(<!ENTITY x"a b"y "v"><a/>)", R"(<!ENTITY x"a b"y "v"><a/>)"},
      {"U+03D1 in a value", R"(<a v="&#x3D1;&theta;"/>)", R"(<a v="&#x3D1;&theta;"/>)"},
      {"root text before the first node", "<!---->text<a/>", "<!---->text<a/>"},
      {"root text after the last node", "<a/>tail<!---->", "<a/>tail<!---->"},
      {"root text and no node", R"(<!ENTITY "e" "v">text<!---->)", R"(<!ENTITY "e" "v">text<!---->)"},
      {"a special tag of blanks", "<? ?><a/>", "<? ?><a/>"},
      {"an odd quote in an element name", R"(<a"b"/>)", nullptr},
      {"an odd quote in an attribute name", R"(<x a"b"/>)", nullptr},
      {"U+0000 in a text", "<a>x\0y</a>"s, nullptr},
      {"U+0000 in a comment", "<!--x\0y--><a/>"s, nullptr},
      {"U+0000 in the root's text", "<!---->x\0y<a/>"s, nullptr},
      {"a special tag's name of U+0000 only", "<?\0 x?><a/>"s, nullptr},
      {"an attribute's name of U+0000 only", "<a \0=\"1\"/>"s, nullptr},
      {"a comment cut to nothing at U+0000", "<!--\0\xC3\xA9--><a/>"s, nullptr},
      {"U+0000 in a value", "<a v=\"x\0y\"/>"s, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Doc doc;
    ASSERT_EQ(0, Load(doc.doc, c.in));
    int64_t answer = 0;
    const std::string written = Save(doc.doc, XmlEncoding::kUtf8, kXmlColumnMode, &answer);
    if (!c.out) {
      EXPECT_EQ(kErrInvalidParameter, answer);
      EXPECT_EQ("", written);
      continue;
    }
    EXPECT_EQ(c.out, written);
    Doc back;
    ASSERT_EQ(0, Load(back.doc, written));
    EXPECT_EQ(written, Save(back.doc, XmlEncoding::kUtf8, kXmlColumnMode));
    EXPECT_EQ(Dump(doc->GetRoot()).size(), Dump(back->GetRoot()).size());
  }
}

TEST(XmlWriter, DecodeEntities) {
  Doc doc;
  struct {
    const char* in;
    const char* out;
  } const cases[] = {
      {"&#65;&#x41;&#X41;&#;&#xZ;", "AA&#X41;&#;&#xZ;"},
      {"&theta; &thetasym; &unknown; &amp", "\xCE\xB8 &thetasym; &unknown; &amp"},
      {"&amp;lt;", "&lt;"},
      {"&#x1F3B5;&#55296;", "\xF0\x9F\x8E\xB5&#55296;"},
      {"& a &lt; &gt;", "& a &lt; >"},  // the name of the first "&" runs to the first ";"
  };
  TString<unsigned short> out;
  for (const auto& c : cases) EXPECT_EQ(c.out, Narrow(doc->Root().DecodeEntities(out, Wide(c.in)))) << c.in;
}

TEST(XmlWriter, EncodeEntities) {
  Doc doc;
  TString<unsigned short> out;
  XmlElement& root = doc->Root();
  TString<unsigned short> plain = Wide("plain");
  EXPECT_TRUE(
      root.EncodeEntities(out, plain, XmlEntityUse::kDocumentEntities, XmlCDataUse::kAllowed).SharesBufferWith(plain));
  EXPECT_EQ("&theta;&sum;&and;", Narrow(root.EncodeEntities(out, Wide("\xCF\x91\xE2\x88\x92\xE2\x8A\xA5"),
                                                            XmlEntityUse::kBuiltinOnly, XmlCDataUse::kNever)));
  EXPECT_EQ("<![CDATA[&&&&]]>",
            Narrow(root.EncodeEntities(out, Wide("&&&&"), XmlEntityUse::kBuiltinOnly, XmlCDataUse::kAllowed)));
  EXPECT_EQ("&amp;&amp;&amp;&amp;]]&gt;",
            Narrow(root.EncodeEntities(out, Wide("&&&&]]>"), XmlEntityUse::kBuiltinOnly, XmlCDataUse::kAllowed)));
  doc->AddEntity(Wide("w"), Wide("Zimbrel"));
  EXPECT_EQ("a &w; b &w;", Narrow(root.EncodeEntities(out, Wide("a zimbrel b ZIMBREL"), XmlEntityUse::kDocumentEntities,
                                                      XmlCDataUse::kNever)));
}

}  // namespace
