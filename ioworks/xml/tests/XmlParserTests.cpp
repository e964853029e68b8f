// The parser: the error set line by line, the tree it builds, and the three
// input forms.
#include <gtest/gtest.h>

#include "ioworks/xml/tests/XmlTestSupport.h"

using namespace xmltest;

namespace {

struct ErrorCase {
  int index;
  const char* document;
  int line;
};

// One minimal document per error the parser raises, with its error line.
const ErrorCase kErrorCases[] = {
    {0, "<a>\n<b>\n</b>", 1},
    {1, "\n\n<a><!-- open", 3},
    {1, "<!-- open at top level", 0},
    {2, "<a>\n</a b>", 2},
    {3, "<a>\n<b>\n</a>", 2},
    {3, "</a>", 0},
    {4, "<a\n=1></a>", 2},
    {5, "<a>\n</a/>", 2},
    {6, "\n<!ENTITY foo>", 2},
    {7, "\n<!DOCTYPE html>", 2},
    {10, "\n<?macrodef \"m <b/>?>", 2},
    {11, "<?macrodef m <b/>?>\n<?macroins m \"x?>", 2},
    {12, "<?macrodef m $(v?>\n<?macroins m v=1?>", 2},
    {13, "<?macrodef m <b x=\"$(v)\"/>?>\n<?macroins m w=1?>", 2},
    {14, "\n<?macroins m?>", 2},
    {15, "\n<?include a.xml?>", 2},
};

TEST(XmlParser, EveryErrorComesWithItsLine) {
  for (const ErrorCase& c : kErrorCases) {
    Doc doc;
    // Without an earlier child, the count of 0 below would hold even if Load left the old tree
    // alone.
    doc->Root().InsertChild("kept", kXmlElement, -1);
    int line = -1;
    int code = Load(doc.doc, c.document, &line);
    EXPECT_TRUE(IsXmlError(code, c.index)) << c.document << " gave " << code;
    EXPECT_EQ(c.line, line) << c.document;
    EXPECT_EQ(0, doc->Root().CountChildren(kXmlAnyKind)) << "a failed load clears the root";
  }
}

TEST(XmlParser, WriterErrorIsOfTheSameSet) {
  Doc doc;
  IXmlElement* a = doc->Root().InsertChild("a", kXmlElement, -1);
  TString<unsigned short> copy;
  a->SetText(copy, Wide("x<y"));
  int64_t result = 0;
  EXPECT_EQ("", Save(doc.doc, XmlEncoding::kUtf8, 0, &result));
  EXPECT_TRUE(IsXmlError(static_cast<int>(result), kXmlErrInvalidChar));
}

TEST(XmlParser, EmptyAndBlankInputsSucceed) {
  for (const char* text : {"", " \r\n\t "}) {
    Doc doc;
    EXPECT_EQ(0, Load(doc.doc, text));
    EXPECT_EQ(kXmlRoot, doc->Root().GetType());
    EXPECT_EQ(0, doc->Root().CountChildren(kXmlAnyKind));
  }
}

TEST(XmlParser, AttributeForms) {
  Doc doc;
  // Blanks after "=" are skipped, so e takes the next token, f="", as its value. Single quotes do
  // not delimit: g ends at the blank as '1, and 2' becomes a name with a null value. Entities are
  // decoded once, so &amp;lt; stops at &lt;.
  ASSERT_EQ(0, Load(doc.doc, "<a b=1 c d = \"x y\" e= f=\"\" g='1 2' h=\"&lt;&amp;lt;\" i=\"p>q\"></a>"));
  EXPECT_EQ(
      "2 [a] \"\" @1,1,0 off 0 b=\"1\"@1 c=null@1 d=\"x y\"@1 e=\"f=\"\"@1 g=\"'1\"@1 2'=null@1 h=\"<&lt;\"@1 "
      "i=\"p>q\"@1\n",
      Dump(doc->Root().GetChild(0, kXmlElement)));
  Doc empty;
  // With nothing but a blank before ">", e gets an empty value that is not null, unlike c above.
  // Finding it as "E" shows that case is ignored.
  ASSERT_EQ(0, Load(empty.doc, "<a e= ></a>"));
  XmlAttribute* e = empty->Root().GetChild(0, kXmlElement)->FindAttribute("E");
  ASSERT_NE(nullptr, e);
  EXPECT_NE(nullptr, e->value.Data());
  EXPECT_EQ(0, e->value.Length());
}

TEST(XmlParser, TextCommentsAndSpecialTags) {
  Doc doc;
  ASSERT_EQ(0, Load(doc.doc,
                    "lead<?zml version=\"2\"?>\n<a>x<![CDATA[<y/>]]>z&amp;<!---->\n<!-- c -- d -->\n<b/>\n"
                    "word</A><?"
                    "?>trail"));
  EXPECT_EQ(
      "1 [] \"\n\" @0,0,0 off 0\n"
      "  4 [zml] \"version=\"2\"\" @1,0,0 off 0\n"
      "  2 [a] \"x<y/>z&amp;\n\n\nword\" @2,5,2 off 1\n"
      "    6 [] \" c -- d \" @3,0,0 off 12\n"
      "    2 [b] null @4,4,0 off 13\n",
      Dump(&doc->Root()));
}

TEST(XmlParser, FirstTextLineSkipsBlankText) {
  Doc doc;
  ASSERT_EQ(0, Load(doc.doc, "<a>\n<b/>\n  x</a>"));
  EXPECT_EQ(3, doc->Root().GetChild(0, kXmlElement)->GetLine(2));
}

TEST(XmlParser, EntityDeclarations) {
  Doc doc;
  // Both declarations of e stay in the list, but a reference takes the first, and the built-in amp
  // wins over the declared one. The value of e is decoded in two steps, &amp;lt; to &lt; to <,
  // with the written form kept beside it.
  ASSERT_EQ(0, Load(doc.doc,
                    "<!ENTITY \"e\" \"&amp;lt;\">\n<!ENTITY e \"second\">\n<!ENTITY amp \"x\">\n"
                    "<a v=\"&e;&amp;\"/>"));
  ASSERT_EQ(3, doc->GetEntityCount());
  EXPECT_EQ("&amp;lt;", Narrow(doc->GetEntityAt(0)->writtenValue));
  EXPECT_EQ("<", Narrow(doc->GetEntityAt(0)->value));
  EXPECT_EQ("second", Narrow(doc->GetEntityAt(1)->value));
  EXPECT_EQ("<&", Narrow(doc->Root().GetChild(0, kXmlElement)->FindAttribute("v")->value));
  // A load starts from an empty entity list.
  ASSERT_EQ(0, Load(doc.doc, "<b/>"));
  EXPECT_EQ(0, doc->GetEntityCount());
}

TEST(XmlParser, EightBitAndBothSixteenBitFormsGiveOneTree) {
  const std::string text =
      "<?xml version=\"1.0\"?>\r\n<!ENTITY \"n\" \"\xC3\xA9t\xC3\xA9\">\r\n<r a=\"\xC2\xA0\xC3\xBF &n;\">"
      "\xCE\xB8 \xE2\x82\xAC \xC3\x80<![CDATA[ \xF0\x9F\x8E\xB5 ]]><c x=\"1\"/><!-- \xC3\xA7 --></r>";
  Doc eight, little, big;
  ASSERT_EQ(0, Load(eight.doc, text));
  ASSERT_EQ(0, Load(little.doc, Utf16(text, ByteOrder::kLittleEndian)));
  ASSERT_EQ(0, Load(big.doc, Utf16(text, ByteOrder::kBigEndian)));
  std::string tree = Dump(&eight->Root());
  EXPECT_EQ(tree, Dump(&little->Root()));
  // The big-endian mark is swapped with the text and dropped as leading text.
  EXPECT_EQ(tree, Dump(&big->Root()));
  EXPECT_EQ(Narrow(eight->GetEntityAt(0)->value), Narrow(big->GetEntityAt(0)->value));
  // Three equal trees could still be equally wrong, so one known stretch is checked, with the
  // CDATA content joined straight on.
  EXPECT_NE(std::string::npos, tree.find("\xCE\xB8 \xE2\x82\xAC \xC3\x80 \xF0\x9F\x8E\xB5 "));
}

TEST(XmlParser, LatinOneBytesReadAsTheirCharacters) {
  Doc doc;
  // E9 followed by "<" is not valid UTF-8, so the byte stands for U+00E9, at index 3 behind c, a
  // and f.
  ASSERT_EQ(0, Load(doc.doc, "<a>caf\xE9</a>"));
  const unsigned short* t = doc->Root().GetChild(0, kXmlElement)->GetTextPtr();
  ASSERT_NE(nullptr, t);
  EXPECT_EQ(0xE9, t[3]);
}

TEST(XmlParser, ElementDepthIsCapped) {
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "<e>";
  Doc doc;
  int line = 0;
  EXPECT_TRUE(IsXmlError(Load(doc.doc, deep, &line), kXmlErrOpenElement));
}

}  // namespace
