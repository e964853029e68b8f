#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ioworks/IIoWorksModule.h"
#include "ioworks/prefs/tests/PrefsTestSupport.h"
#include "ioworks/xml/XmlDocument.h"

namespace prefstest {
namespace {

template <typename T>
void Fill(TArray<T>& out, std::initializer_list<T> values) {
  out.RemoveAll();
  for (const T& v : values) out.Append(v);
}

template <typename T>
std::vector<T> Values(const TArray<T>& a) {
  return std::vector<T>(a.begin(), a.end());
}

// The stored text of the first item of name, as it stands in the document.
std::string RawText(IPrefs* a, const char* name) {
  IXmlElement* section = nullptr;
  if (a->GetXml(nullptr, &section) != 0) return "<no section>";
  IXmlElement* item = section->FindChildWithAttribute("item", "name", Wide(name).Chars(), 0, kXmlElement);
  TString<unsigned short> text;
  if (item) item->GetText(text);
  section->Release();
  return item ? Narrow(text) : "<no item>";
}

const Guid kGuidA = IID_Prefs;
const Guid kGuidB = IID_FileRegistry;

TEST_F(PrefsTest, EveryItemSlotNeedsAnOpenSection) {
  Restart();
  IPrefs* a = Accessor();
  const unsigned short* n = W(u"x");
  TString<char> sa;
  TString<unsigned short> sw;
  StringArray<char> la;
  StringArray<unsigned short> lw;
  TByteArray bytes;
  TArray<int32_t> longs;
  TArray<uint32_t> hexes;
  TArray<double> doubles;
  TArray<Guid> guids;
  bool b;
  int32_t l;
  uint32_t h;
  double d;
  Guid g;
  IXmlElement* x;
  QorPtr<IXmlDocument> doc(new XmlDocument);
  doc->AddRef();
  IXmlElement* element = doc->GetRoot();
  // clang-format off
  std::vector<std::function<int()>> slots = {
      [&] { return a->EnsureStringAList(n, la); }, [&] { return a->EnsureStringA(n, sa); },
      [&] { return a->EnsureStringWList(n, lw); }, [&] { return a->EnsureStringW(n, sw); },
      [&] { return a->EnsureBoolList(n, bytes); }, [&] { return a->EnsureBool(n, true); },
      [&] { return a->EnsureLongList(n, longs, 0, 1); }, [&] { return a->EnsureLong(n, 0, 0, 1); },
      [&] { return a->EnsureHexList(n, hexes, 0, 1); }, [&] { return a->EnsureHex(n, 0, 0, 1); },
      [&] { return a->EnsureDoubleList(n, doubles, 0, 1); }, [&] { return a->EnsureDoubleList(n, doubles); },
      [&] { return a->EnsureDouble(n, 0, 0, 1); }, [&] { return a->EnsureDouble(n, 0); },
      [&] { return a->EnsureGuidList(n, guids); }, [&] { return a->EnsureGuid(n, g); },
      [&] { return a->EnsureBinary(n, bytes); }, [&] { return a->EnsureXml(n, element); },
      [&] { return a->GetStringAList(n, la); }, [&] { return a->GetStringA(n, sa); },
      [&] { return a->GetStringWList(n, lw); }, [&] { return a->GetStringW(n, sw); },
      [&] { return a->GetBoolList(n, bytes); }, [&] { return a->GetBool(n, b); },
      [&] { return a->GetLongList(n, longs); }, [&] { return a->GetLong(n, l); },
      [&] { return a->GetHexList(n, hexes); }, [&] { return a->GetHex(n, h); },
      [&] { return a->GetDoubleList(n, doubles); }, [&] { return a->GetDouble(n, d); },
      [&] { return a->GetGuidList(n, guids); }, [&] { return a->GetGuid(n, g); },
      [&] { return a->GetBinary(n, bytes); }, [&] { return a->GetXml(n, &x); },
      [&] { return a->GetXml(nullptr, &x); },
      [&] { return a->SetStringAList(n, la); }, [&] { return a->SetStringA(n, sa); },
      [&] { return a->SetStringWList(n, lw); }, [&] { return a->SetStringW(n, sw); },
      [&] { return a->SetBoolList(n, bytes); }, [&] { return a->SetBool(n, true); },
      [&] { return a->SetLongList(n, longs); }, [&] { return a->SetLong(n, 0); },
      [&] { return a->SetHexList(n, hexes); }, [&] { return a->SetHex(n, 0); },
      [&] { return a->SetDoubleList(n, doubles); }, [&] { return a->SetDouble(n, 0); },
      [&] { return a->SetGuidList(n, guids); }, [&] { return a->SetGuid(n, g); },
      [&] { return a->SetBinary(n, bytes); }, [&] { return a->SetXml(n, element); },
      [&] { return a->Reserved57(nullptr); }, [&] { return a->Reserved58(); },
  };
  // clang-format on
  for (size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(Code(kPrefsErrNotOpen), slots[i]()) << "slot " << i;
  ASSERT_EQ(0, a->OpenSection(W(u"s"), true));
  EXPECT_EQ(kErrNotImplemented, a->Reserved57(nullptr));
  EXPECT_EQ(kErrNotImplemented, a->Reserved58());
  EXPECT_EQ(-9, a->SetLong(nullptr, 1));
}

TEST_F(PrefsTest, SectionsOpenBelowTheOpenOneAndCloseOnce) {
  IPrefs* a = Open("zimbrel/gui");
  ASSERT_EQ(0, a->SetLong(W(u"marker"), 1));
  IPrefs* b = Open("zimbrel");
  ASSERT_EQ(0, b->OpenSection(W(u"gui"), false));  // opens zimbrel/gui
  int32_t v = 0;
  EXPECT_EQ(0, b->GetLong(W(u"marker"), v));
  EXPECT_EQ(Code(kPrefsErrInvalidSection), b->OpenSection(W(u"missing"), false));
  EXPECT_EQ(0, b->GetLong(W(u"MARKER"), v));  // the open section stays; names ignore case
  EXPECT_EQ(0, b->CloseSection());
  EXPECT_EQ(kErrAlreadyInitialized, b->CloseSection());

  IPrefs* c = Accessor();
  EXPECT_EQ(c, c->CopyFrom(a));
  EXPECT_EQ(0, c->GetLong(W(u"marker"), v));
  EXPECT_EQ(0, c->OpenSection(W(u"deeper"), true));  // below the copied path
  EXPECT_NE(nullptr, store->FindSection(W(u"zimbrel/gui/deeper"), false));

  void* out = nullptr;
  EXPECT_EQ(0, a->QueryInterface(IID_Prefs, &out, false, nullptr));
  EXPECT_EQ(a, out);
  EXPECT_EQ(kErrUnknownType, a->QueryInterface(IID_FileRegistry, &out, true, nullptr));
  EXPECT_EQ(nullptr, out);
}

// Every type survives a save and a fresh load, and the file holds the text
// form of each.
TEST_F(PrefsTest, TypedItemsSurviveSaveAndReloadWithTheirTexts) {
  Restart();
  IPrefs* a = Open("zimbrel/types");
  TArray<int32_t> longs;
  Fill(longs, {1, 2, 3});
  TArray<uint32_t> hexes;
  Fill(hexes, {0x10u, 0xFFFFFFFFu});
  TArray<double> doubles;
  Fill(doubles, {1.5, -0.25});
  TArray<Guid> guids;
  Fill(guids, {kGuidA, kGuidB});
  TByteArray bits;
  Fill<uint8_t>(bits, {1, 0, 1});
  TByteArray binary;
  Fill<uint8_t>(binary, {0, 1, 2, 0xFE, 0xFF});
  StringArray<unsigned short> names;
  names.Append(W(u"one"));
  names.Append(W(u"two <&> three"));
  QorPtr<IXmlDocument> fragment(new XmlDocument);
  fragment->AddRef();
  IXmlElement* color = fragment->GetRoot()->InsertChild("color", kXmlElement, -1);
  color->InsertAttribute("r", W(u"1 & 2"), -1);

  ASSERT_EQ(0, a->SetLongList(W(u"longs"), longs));
  ASSERT_EQ(0, a->SetHexList(W(u"hexes"), hexes));
  ASSERT_EQ(0, a->SetDoubleList(W(u"doubles"), doubles));
  ASSERT_EQ(0, a->SetGuidList(W(u"guids"), guids));
  ASSERT_EQ(0, a->SetBoolList(W(u"bits"), bits));
  ASSERT_EQ(0, a->SetLong(W(u"long"), -5));
  ASSERT_EQ(0, a->SetHex(W(u"hex"), 255));
  ASSERT_EQ(0, a->SetDouble(W(u"double"), 2.0));
  ASSERT_EQ(0, a->SetBool(W(u"bool"), false));
  ASSERT_EQ(0, a->SetGuid(W(u"guid"), kGuidA));
  ASSERT_EQ(0, a->SetBinary(W(u"binary"), binary));
  ASSERT_EQ(0, a->SetStringWList(W(u"names"), names));
  ASSERT_EQ(0, a->SetStringA(W(u"text"), TString<char>("  caf\xC3\xA9 \t")));
  ASSERT_EQ(0, a->SetXml(W(u"look"), color));
  ASSERT_EQ(0, a->EnsureLongList(W(u"ranged"), longs, 0, 10));
  fragment.Reset();
  Restart();

  std::string file = ReadFileBytes(Settings());
  for (const char* text : {
           "<item name=\"longs\">1 2 3 </item>",
           "<item name=\"hexes\">0x10 0xffffffff </item>",
           "<item name=\"doubles\">1.5 -0.25 </item>",
           "<item name=\"guids\">62A288C1-1596-4277-8418-C8A567A72D3E 40355941-960E-49C2-A620-F40F2061496B </item>",
           "<item name=\"bits\">true false true </item>",
           "<item name=\"long\">-5</item>",
           "<item name=\"hex\">0xff</item>",
           "<item name=\"double\">2</item>",
           "<item name=\"bool\">false</item>",
           "<item name=\"guid\">62A288C1-1596-4277-8418-C8A567A72D3E</item>",
           "<item name=\"binary\">AAEC/v8</item>",
           "<item name=\"names\">one</item>",
           "<item name=\"names\">two &lt;&amp;&gt; three</item>",
           "<item name=\"text\">  caf\xC3\xA9 \t</item>",
           "<item name=\"look\" type=\"XML\">",
           "<color r=\"1 &amp; 2\"/>",
           "<item name=\"ranged\">1 2 3 </item>",
       })
    EXPECT_NE(std::string::npos, file.find(text)) << text << "\n" << file;

  IPrefs* b = Accessor();
  ASSERT_EQ(0, b->OpenSection(W(u"zimbrel/types"), false));
  TArray<int32_t> longsBack;
  TArray<uint32_t> hexesBack;
  TArray<double> doublesBack;
  TArray<Guid> guidsBack;
  TByteArray bitsBack, binaryBack;
  StringArray<unsigned short> namesBack;
  int32_t l = 0;
  uint32_t h = 0;
  double d = 0;
  bool flag = true;
  Guid g = kNullGuid;
  TString<char> text;
  IXmlElement* look = nullptr;
  EXPECT_EQ(0, b->GetLongList(W(u"longs"), longsBack));
  EXPECT_EQ(Values(longs), Values(longsBack));
  EXPECT_EQ(0, b->GetHexList(W(u"hexes"), hexesBack));
  EXPECT_EQ(Values(hexes), Values(hexesBack));
  EXPECT_EQ(0, b->GetDoubleList(W(u"doubles"), doublesBack));
  EXPECT_EQ(Values(doubles), Values(doublesBack));
  EXPECT_EQ(0, b->GetGuidList(W(u"guids"), guidsBack));
  ASSERT_EQ(2, guidsBack.Count());
  EXPECT_TRUE(guidsBack[0] == kGuidA && guidsBack[1] == kGuidB);
  EXPECT_EQ(0, b->GetBoolList(W(u"bits"), bitsBack));
  EXPECT_EQ(Values<uint8_t>(bits), Values<uint8_t>(bitsBack));
  EXPECT_EQ(0, b->GetLong(W(u"long"), l));
  EXPECT_EQ(-5, l);
  EXPECT_EQ(0, b->GetHex(W(u"hex"), h));
  EXPECT_EQ(255u, h);
  EXPECT_EQ(0, b->GetDouble(W(u"double"), d));
  EXPECT_EQ(2.0, d);
  EXPECT_EQ(0, b->GetBool(W(u"bool"), flag));
  EXPECT_FALSE(flag);
  EXPECT_EQ(0, b->GetGuid(W(u"guid"), g));
  EXPECT_TRUE(g == kGuidA);
  EXPECT_EQ(0, b->GetBinary(W(u"binary"), binaryBack));
  EXPECT_EQ(Values<uint8_t>(binary), Values<uint8_t>(binaryBack));
  EXPECT_EQ(0, b->GetStringWList(W(u"names"), namesBack));
  ASSERT_EQ(2, namesBack.Count());
  EXPECT_EQ("two <&> three", Narrow(namesBack[1]));
  EXPECT_EQ(0, b->GetStringA(W(u"text"), text));
  EXPECT_STREQ("caf\xC3\xA9", text.Chars());  // read back trimmed
  EXPECT_EQ(0, b->GetXml(W(u"look"), &look));
  ASSERT_NE(nullptr, look);
  TString<unsigned short> r;
  EXPECT_EQ("1 & 2", Narrow(look->GetAttribute(r, "r", nullptr, false)));
  EXPECT_EQ(Code(kPrefsErrKept), b->EnsureXml(W(u"look"), look));
  // Setting an item from its own element keeps the element alive for the copy.
  EXPECT_EQ(0, b->SetXml(W(u"look"), look));
  EXPECT_EQ(0, b->GetXml(W(u"look"), &look));
  EXPECT_EQ("1 & 2", Narrow(look->GetAttribute(r, "r", nullptr, false)));
  EXPECT_EQ(kErrInvalidParameter, b->SetXml(W(u"look"), nullptr));
}

TEST_F(PrefsTest, ReadingTextsFollowsTheRuntimeRules) {
  IPrefs* a = Open("parse");
  // nullopt: the text does not parse as that type.
  struct Case {
    const char* text;
    std::optional<int32_t> asLong;
    std::optional<uint32_t> asHex;
    std::optional<double> asDouble;
    std::optional<bool> asBool;
  } cases[] = {
      {"42", 42, 42u, 42.0, true},
      {" 42abc", 42, 42u, 42.0, true},
      {"0x10", 16, 16u, 16.0, true},
      {"0X10", 0, 0u, 0.0, true},
      {"-1", -1, 0xFFFFFFFFu, -1.0, true},
      {"2147483648", INT32_MAX, 2147483648u, 2147483648.0, true},
      {"-2147483649", INT32_MIN, 2147483647u, -2147483649.0, true},
      {"99999999999", INT32_MAX, 0xFFFFFFFFu, 99999999999.0, true},
      {"0xffffffff", -1, 0xFFFFFFFFu, 4294967295.0, true},
      {"1.5e2", 1, 1u, 150.0, true},
      {".5", {}, {}, 0.5, true},
      {"abc", {}, {}, {}, true},
      {"nan", {}, {}, {}, true},
      {"0", 0, 0u, 0.0, false},
      {"FALSE", {}, {}, {}, false},
      {" false", {}, {}, {}, true},
      {"", {}, {}, {}, {}},
  };
  const int bad = Code(kPrefsErrInvalidData);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(0, a->SetStringW(W(u"v"), Wide(c.text)));
    int32_t l = 0;
    uint32_t h = 0;
    double d = 0;
    bool b = false;
    EXPECT_EQ(c.asLong ? 0 : bad, a->GetLong(W(u"v"), l));
    if (c.asLong) {
      EXPECT_EQ(*c.asLong, l);
    }
    EXPECT_EQ(c.asHex ? 0 : bad, a->GetHex(W(u"v"), h));
    if (c.asHex) {
      EXPECT_EQ(*c.asHex, h);
    }
    EXPECT_EQ(c.asDouble ? 0 : bad, a->GetDouble(W(u"v"), d));
    if (c.asDouble) {
      EXPECT_EQ(*c.asDouble, d);
    }
    EXPECT_EQ(c.asBool ? 0 : bad, a->GetBool(W(u"v"), b));
    if (c.asBool) {
      EXPECT_EQ(*c.asBool, b);
    }
  }
  int32_t l = 0;
  EXPECT_EQ(Code(kPrefsErrNoItem), a->GetLong(W(u"missing"), l));
  TByteArray bytes;
  ASSERT_EQ(0, a->SetStringW(W(u"v"), Wide("AAE*")));
  EXPECT_EQ(bad, a->GetBinary(W(u"v"), bytes));
}

TEST_F(PrefsTest, ListsSplitAtBlanksTabsAndLineFeeds) {
  IPrefs* a = Open("lists");
  TArray<int32_t> longs;
  ASSERT_EQ(0, a->SetStringW(W(u"l"), Wide("1\t2\n  3")));
  EXPECT_EQ(0, a->GetLongList(W(u"l"), longs));
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), Values(longs));
  ASSERT_EQ(0, a->SetStringW(W(u"l"), Wide("4 x 6")));
  EXPECT_EQ(Code(kPrefsErrInvalidData), a->GetLongList(W(u"l"), longs));
  EXPECT_EQ((std::vector<int32_t>{4}), Values(longs));  // the values before the bad word stay
  TByteArray bools;
  ASSERT_EQ(0, a->SetStringW(W(u"b"), Wide("0 FALSE yes")));
  EXPECT_EQ(0, a->GetBoolList(W(u"b"), bools));
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 1}), Values<uint8_t>(bools));
  StringArray<unsigned short> empty;
  ASSERT_EQ(0, a->SetStringWList(W(u"s"), empty));
  EXPECT_EQ("<no item>", RawText(a, "s"));
}

TEST_F(PrefsTest, SetReplacesEveryItemOfTheNameAtTheEnd) {
  IPrefs* a = Open("replace");
  StringArray<unsigned short> twice;
  twice.Append(W(u"a"));
  twice.Append(W(u"b"));
  ASSERT_EQ(0, a->SetStringWList(W(u"name"), twice));
  ASSERT_EQ(0, a->SetLong(W(u"other"), 1));
  ASSERT_EQ(0, a->SetStringA(W(u"NAME"), TString<char>("c")));
  IXmlElement* section = nullptr;
  ASSERT_EQ(0, a->GetXml(nullptr, &section));
  EXPECT_EQ(2, section->CountChildrenNamed("item", kXmlElement));
  TString<unsigned short> value;
  section->GetChild(1, kXmlElement)->GetAttribute(value, "name", nullptr, false);
  EXPECT_EQ("NAME", Narrow(value));
  section->Release();
}

TEST_F(PrefsTest, EnsureKeepsAcceptableItemsAndWritesDefaults) {
  IPrefs* a = Open("ensure");
  const int kept = Code(kPrefsErrKept);
  TArray<int32_t> def;
  Fill(def, {1, 2, 3});
  TArray<uint32_t> hexDef;
  Fill(hexDef, {1u, 2u});
  TArray<double> dblDef;
  Fill(dblDef, {0.5, 1.5, 2.5});
  struct Case {
    const char* stored;  // null: no item
    std::function<int()> ensure;
    int answer;
    const char* after;
  } cases[] = {
      {nullptr, [&] { return a->EnsureLong(W(u"v"), 5, 0, 10); }, 0, "5"},
      {"abc", [&] { return a->EnsureLong(W(u"v"), 5, INT32_MIN, INT32_MAX); }, kept, "abc"},
      {"abc", [&] { return a->EnsureLong(W(u"v"), 5, 0, 10); }, 0, "5"},
      {"11", [&] { return a->EnsureLong(W(u"v"), 5, 0, 10); }, 0, "5"},
      {"10", [&] { return a->EnsureLong(W(u"v"), 5, 0, 10); }, kept, "10"},
      {"junk", [&] { return a->EnsureHex(W(u"v"), 7, 0, 0xFFFFFFFFu); }, kept, "junk"},
      {"0x20", [&] { return a->EnsureHex(W(u"v"), 7, 0, 0x10); }, 0, "0x7"},
      {"nan", [&] { return a->EnsureDouble(W(u"v"), 1.0, 0.0, 2.0); }, 0, "1"},
      {"1.5", [&] { return a->EnsureDouble(W(u"v"), 1.0, 0.0, 2.0); }, kept, "1.5"},
      {"text", [&] { return a->EnsureDouble(W(u"v"), 1.0); }, kept, "text"},
      {"", [&] { return a->EnsureStringW(W(u"v"), Wide("d")); }, kept, ""},
      {nullptr, [&] { return a->EnsureStringW(W(u"v"), Wide("d")); }, 0, "d"},
      {nullptr, [&] { return a->EnsureBool(W(u"v"), true); }, 0, "true"},
      {nullptr, [&] { return a->EnsureGuid(W(u"v"), kGuidB); }, 0, "40355941-960E-49C2-A620-F40F2061496B"},
      // Ranged lists: out-of-range values take the default's value at their
      // place, beyond the default the nearer bound; short lists are extended.
      {"7 20 ", [&] { return a->EnsureLongList(W(u"v"), def, 0, 10); }, 0, "7 2 3 "},
      {"1 2 3 50 -4", [&] { return a->EnsureLongList(W(u"v"), def, 0, 10); }, 0, "1 2 3 10 0 "},
      {"1 2 3 4", [&] { return a->EnsureLongList(W(u"v"), def, 0, 10); }, kept, "1 2 3 4"},
      {"x y", [&] { return a->EnsureLongList(W(u"v"), def, 0, 10); }, 0, "1 2 3 "},
      {"x y", [&] { return a->EnsureLongList(W(u"v"), def, INT32_MIN, INT32_MAX); }, kept, "x y"},
      {"0x30", [&] { return a->EnsureHexList(W(u"v"), hexDef, 0, 0x10); }, 0, "0x1 0x2 "},
      {"3 -1", [&] { return a->EnsureDoubleList(W(u"v"), dblDef, 0.0, 5.0); }, 0, "3 1.5 2.5 "},
      {"3 nan", [&] { return a->EnsureDoubleList(W(u"v"), dblDef, 0.0, 5.0); }, 0, "0.5 1.5 2.5 "},
      {"9", [&] { return a->EnsureDoubleList(W(u"v"), dblDef); }, 0, "9 1.5 2.5 "},
      {"9 9 9 9", [&] { return a->EnsureDoubleList(W(u"v"), dblDef); }, kept, "9 9 9 9"},
      {nullptr, [&] { return a->EnsureDoubleList(W(u"v"), dblDef); }, 0, "0.5 1.5 2.5 "},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(row++);
    StringArray<unsigned short> none;
    ASSERT_EQ(0, a->SetStringWList(W(u"v"), none));  // removes the item
    if (c.stored) {
      ASSERT_EQ(0, a->SetStringW(W(u"v"), Wide(c.stored)));
    }
    EXPECT_EQ(c.answer, c.ensure());
    EXPECT_EQ(c.after, RawText(a, "v"));
  }
}

}  // namespace
}  // namespace prefstest
