// The preprocessor: macros, includes and the caps on insertions.
#include <gtest/gtest.h>

#include <map>

#include "ioworks/xml/tests/XmlTestSupport.h"

using namespace xmltest;

namespace {

// Files by name; counts reads and hand-backs.
class MapSource : public IXmlIncludeSource {
 public:
  // ReadInclude hands out pointers into these strings, not copies, so an entry must stay unchanged
  // until its buffer comes back.
  std::map<std::string, std::string> files;
  // Only a name that is found counts as a read, so equal counts mean that no buffer is still out.
  int reads = 0, frees = 0;
  int ReadInclude(const unsigned short* name, void** buffer, int64_t* size) override {
    auto it = files.find(Narrow(TString<unsigned short>(name)));
    if (it == files.end()) return kErrNotFound;
    ++reads;
    *buffer = const_cast<char*>(it->second.data());
    *size = static_cast<int64_t>(it->second.size());
    return 0;
  }
  void FreeInclude(const unsigned short*, void*, int64_t) override { ++frees; }
};

// The error column of a case that parses.
constexpr int kNoError = -1;

TEST(XmlPreprocessor, MacroInsertion) {
  // In a macro body $$ gives $, $(v) gives the value, and $v or a lone $ stays as written. The
  // blank in "v =1" splits it into v without a value and a nameless parameter of value 1, so $(v)
  // fails while $() gives 1. An insertion uses the latest definition before it, found without
  // regard to case, and ?$> stands for a ?> that does not end the enclosing tag.
  struct {
    const char* document;
    const char* tree;  // the element children of r, or the error index
    int error;
  } const cases[] = {
      {"<r><?macrodef m <b x=\"$(v)\"/>?><?macroins m v=1?></r>", "b x=1;", kNoError},
      {"<r><?macrodef m <b x=\"$$ $v $(v)$\"/>?><?macroins m v=\"1 2\"?></r>", "b x=$ v 1 2;", kNoError},
      {"<r><?macrodef m <b x=\"$(v)\"/>?><?macroins m v =1?></r>", "", kXmlErrMacroParameter},
      {"<r><?macrodef m <b x=\"$()\"/>?><?macroins m v =1?></r>", "b x=1;", kNoError},
      {"<r><?macrodef m <b/>?><?macroins m?><?macrodef m <c/>?><?macroins M?></r>", "b;c;", kNoError},
      {"<r><?macrodef open <e>?><?macrodef close </e>?><?macrodef both <?macroins open?$>t<?macroins close?$>?>"
       "<?macroins both?></r>",
       "e;", kNoError},
  };
  for (const auto& c : cases) {
    Doc doc;
    int code = Load(doc.doc, c.document);
    if (c.error != kNoError) {
      EXPECT_TRUE(IsXmlError(code, c.error)) << c.document;
      continue;
    }
    ASSERT_EQ(0, code) << c.document;
    std::string tree;
    IXmlElement* r = doc->Root().GetChild(0, kXmlElement);
    for (int i = 0; IXmlElement* e = r->GetChild(i, kXmlElement); ++i) {
      TString<char> name;
      tree += e->GetName(name).Chars();
      for (XmlAttribute* a = e->GetAttributeAt(0); a; a = a->next)
        tree += std::string(" ") + a->name.Chars() + "=" + Narrow(a->value);
      tree += ";";
    }
    EXPECT_EQ(c.tree, tree) << c.document;
    // Counts from 2 up are folded into 2, which makes this a check for at least two special tags.
    EXPECT_EQ(2, r->CountChildren(kXmlSpecialTag) >= 2 ? 2 : 0) << "the tags stay in the tree";
  }
}

TEST(XmlPreprocessor, InsertedNodesCarryTheLineOfTheTag) {
  Doc doc;
  ASSERT_EQ(0, Load(doc.doc, "<?macrodef m <b>\n\n</b>?>\n<r>\n<?macroins m?>\n<c/></r>"));
  IXmlElement* r = doc->Root().GetChild(0, kXmlElement);
  EXPECT_EQ(5, r->GetChild(0, kXmlElement)->GetLine(0));
  EXPECT_EQ(5, r->GetChild(0, kXmlElement)->GetLine(1));
  EXPECT_EQ(6, r->GetChild(1, kXmlElement)->GetLine(0));
  int line = 0;
  Doc bad;
  EXPECT_TRUE(
      IsXmlError(Load(bad.doc, "<?macrodef m <b x=\"$(v)\"/>?>\n\n<?macroins m?>", &line), kXmlErrMacroParameter));
  EXPECT_EQ(3, line);
}

TEST(XmlPreprocessor, IncludesInEveryForm) {
  const std::string inner = "<i a=\"\xC3\xA9\"><?macrodef m <j/>?></i>";
  // The macro is defined inside the included file and inserted after it, so definitions must
  // outlive the include. The blanks around the file name must not reach the source, whose lookup
  // is exact.
  const std::string outer = "<r><?include  in.xml ?><?macroins m?></r>";
  std::string reference;
  for (const std::string& file : {inner, Utf16(inner, ByteOrder::kLittleEndian), Utf16(inner, ByteOrder::kBigEndian)}) {
    for (bool wideOuter : {false, true}) {
      MapSource source;
      source.files["in.xml"] = file;
      Doc doc;
      ASSERT_EQ(0, Load(doc.doc, wideOuter ? Utf16(outer, ByteOrder::kLittleEndian) : outer, nullptr, &source));
      EXPECT_EQ(1, source.reads);
      EXPECT_EQ(1, source.frees);
      std::string tree = Dump(&doc->Root());
      if (reference.empty()) reference = tree;
      EXPECT_EQ(reference, tree);
    }
  }
  // The loop only compares the six trees with the first one; this makes sure that the macro's
  // element is in it at all.
  EXPECT_NE(std::string::npos, reference.find("[j]"));
  MapSource source;
  Doc missing;
  // The source's own error code comes back from Load unchanged.
  EXPECT_EQ(kErrNotFound, Load(missing.doc, "<r><?include none.xml?></r>", nullptr, &source));
}

// A file that includes itself, a macro that inserts itself twice and an
// entity chain that doubles at every step all end with an error, and every
// include buffer is handed back.
TEST(XmlPreprocessor, RunawayExpansionsEndWithErrors) {
  MapSource source;
  source.files["self.xml"] = "<a><?include self.xml?></a>";
  Doc self;
  EXPECT_TRUE(IsXmlError(Load(self.doc, source.files["self.xml"], nullptr, &source), kXmlErrNoInclude));
  EXPECT_EQ(source.reads, source.frees);

  Doc macro;
  EXPECT_TRUE(IsXmlError(Load(macro.doc, "<?macrodef m x<?macroins m?$><?macroins m?$>?><r><?macroins m?></r>"),
                         kXmlErrMacroInsertion));

  // e0 has 16 characters and each later entity doubles the one before, so e39 would need 16 * 2^39
  // = 2^43 characters. The document refers to none of them, so the error comes from the
  // declarations alone.
  std::string chain = "<!ENTITY e0 \"xxxxxxxxxxxxxxxx\">";
  for (int i = 1; i < 40; ++i)
    chain +=
        "<!ENTITY e" + std::to_string(i) + " \"&e" + std::to_string(i - 1) + ";&e" + std::to_string(i - 1) + ";\">";
  Doc entities;
  EXPECT_TRUE(IsXmlError(Load(entities.doc, chain + "<r/>"), kXmlErrEntitySyntax));
}

}  // namespace
