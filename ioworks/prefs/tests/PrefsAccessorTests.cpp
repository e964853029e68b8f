/*
 * Exercises the IPrefs accessor through its public slots, against a store that the fixture sets
 * up. A test opens a section, writes with a Set or Ensure slot, and then checks the answer code
 * together with what a Get reads or what text stands in the document. RawText shows the stored
 * text undecoded, while the Shown overloads and Reads turn typed results into strings, so that one
 * table can cover many types. Accessors of one store see each other's writes, and some tests
 * depend on that. The round-trip test also restarts the fixture and searches the saved file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ioworks/IIoWorksModule.h"
#include "ioworks/prefs/tests/PrefsTestSupport.h"
#include "ioworks/xml/XmlDocument.h"

namespace prefstest {
namespace {

// Empties out first, so an array can be filled again. T is deduced from both arguments and the two
// must agree: hex values need the u suffix, and byte arrays need Fill<uint8_t>, since plain
// literals would deduce int.
template <typename T>
void Fill(TArray<T>& out, std::initializer_list<T> values) {
  out.RemoveAll();
  for (const T& v : values) out.Append(v);
}

// Copies into a std::vector, which gtest can compare and print. A TByteArray is passed with the
// element type named, as in Values<uint8_t>(bools).
template <typename T>
std::vector<T> Values(const TArray<T>& a) {
  return std::vector<T>(a.begin(), a.end());
}

// The stored text of the first item of name, as it stands in the document.
std::string RawText(IPrefs* a, const char* name) {
  IXmlElement* section = nullptr;
  // A null name makes GetXml hand out the open section itself with a reference added, which the
  // Release below gives back. With a name, it hands out an element without adding a reference.
  if (a->GetXml(nullptr, &section) != 0) return "<no section>";
  IXmlElement* item = section->FindChildWithAttribute("item", "name", Wide(name).Chars(), 0, kXmlElement);
  TString<unsigned short> text;
  // GetText alone neither decodes references nor trims, so callers see the blank that ListText
  // leaves after the last value.
  if (item) item->GetText(text);
  // After this the item pointer is only compared with null, not followed.
  section->Release();
  return item ? Narrow(text) : "<no item>";
}

// Two interface ids serve as sample values. Their text forms are spelled out in the tables below,
// so changing either id means changing those texts too.
const Guid kGuidA = IID_Prefs;
const Guid kGuidB = IID_FileRegistry;

// Calls the item slots on an accessor with no section open and expects the same "not open" code
// from each. A failing row is reported by its index in the table.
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
  // These can stay uninitialised: without a section a Get returns the error from Check before it
  // writes a result, and GetXml stores null before it looks at the section.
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
  // With a section open, Reserved57 gets past its section test and answers "not implemented";
  // Reserved58 only forwards to it.
  ASSERT_EQ(0, a->OpenSection(W(u"s"), true));
  EXPECT_EQ(kErrNotImplemented, a->Reserved57(nullptr));
  EXPECT_EQ(kErrNotImplemented, a->Reserved58());
  // Check tests the section before the name, so a null name gives this code only while a section
  // is open.
  EXPECT_EQ(kErrInvalidParameter, a->SetLong(nullptr, 1));
}

// Covers relative opening, a failed open, closing twice, copying another accessor's section, and
// the interfaces the object answers to.
TEST_F(PrefsTest, SectionsOpenBelowTheOpenOneAndCloseOnce) {
  IPrefs* a = Open("zimbrel/gui");
  ASSERT_EQ(0, a->SetLong(W(u"marker"), 1));
  IPrefs* b = Open("zimbrel");
  ASSERT_EQ(0, b->OpenSection(W(u"gui"), false));  // opens zimbrel/gui
  int32_t v = 0;
  EXPECT_EQ(0, b->GetLong(W(u"marker"), v));
  // OpenSection assigns the section and path only after the lookup succeeds, so this failed open
  // leaves zimbrel/gui in place for the next read.
  EXPECT_EQ(Code(kPrefsErrInvalidSection), b->OpenSection(W(u"missing"), false));
  EXPECT_EQ(0, b->GetLong(W(u"MARKER"), v));  // the open section stays; names ignore case
  EXPECT_EQ(0, b->CloseSection());
  // The first close cleared the section pointer, and a close with no section open answers this
  // code.
  EXPECT_EQ(kErrAlreadyInitialized, b->CloseSection());

  IPrefs* c = Accessor();
  // CopyFrom returns the receiver, not the source, and takes over the path along with the section
  // pointer.
  EXPECT_EQ(c, c->CopyFrom(a));
  EXPECT_EQ(0, c->GetLong(W(u"marker"), v));
  // OpenSection joins the copied path and the argument into zimbrel/gui/deeper. Had only the
  // pointer been copied, the joined path would lack its first part.
  EXPECT_EQ(0, c->OpenSection(W(u"deeper"), true));  // below the copied path
  // Looks the full path up with create off, so the check cannot itself make the section.
  EXPECT_NE(nullptr, store->FindSection(W(u"zimbrel/gui/deeper"), false));

  void* out = nullptr;
  EXPECT_EQ(0, a->QueryInterface(IID_Prefs, &out, false, nullptr));
  EXPECT_EQ(a, out);
  EXPECT_EQ(kErrUnknownType, a->QueryInterface(IID_FileRegistry, &out, true, nullptr));
  // out still held the accessor from the query before, so null here shows that the failed query
  // cleared it.
  EXPECT_EQ(nullptr, out);
}

// What a Get read, shown as text, so that one row compares any type.
std::string Shown(int32_t v) { return std::to_string(v); }
std::string Shown(uint32_t v) { return std::to_string(v); }
// std::to_string takes the byte as an int, so 0xFE shows as 254 and not as a character.
std::string Shown(uint8_t v) { return std::to_string(v); }
std::string Shown(bool v) { return v ? "true" : "false"; }
// Seventeen significant digits tell any two different doubles apart, while %g drops trailing
// zeros, so 2.0 shows as 2. The longest result has 24 characters and fits the buffer.
std::string Shown(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}
std::string Shown(const Guid& v) { return v.ToStringA().Chars(); }
std::string Shown(const TString<char>& v) { return v.Chars(); }
std::string Shown(const TString<unsigned short>& v) { return Narrow(v); }
// Joins the elements with a bar: {1, 2, 3} shows as 1|2|3. The overloads for plain types must
// stand above this template, because argument-dependent lookup finds nothing for int or double. An
// empty first element gets no bar after it.
template <typename T>
std::string Shown(const TArray<T>& values) {
  std::string out;
  for (const T& v : values) out += (out.empty() ? "" : "|") + Shown(v);
  return out;
}

// Reads item name with a Get slot into *shown; the slot's answer.
using Read = std::function<int(IPrefs*, std::string* shown)>;
// T comes from the slot's own signature, so GetBoolList reads into a TByteArray and GetBool into a
// bool. Only the name's pointer is captured, so the name must outlive the returned function; the
// rows pass literals.
template <typename T>
Read Reads(int (IPrefs::*get)(const unsigned short*, T&), const char* name) {
  return [get, name](IPrefs* prefs, std::string* shown) {
    // Value-initialised, because the value is turned into text even when the slot fails.
    T value{};
    int answer = (prefs->*get)(Wide(name).Chars(), value);
    *shown = Shown(value);
    return answer;
  };
}

// Every type survives a save and a fresh load, and the file holds the text
// form of each: one row per type, {type, set, stored text, get, expected}.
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
  // Contains the three characters that EscapeText replaces, so both the escaping on write and the
  // decoding on read are covered.
  names.Append(W(u"two <&> three"));
  QorPtr<IXmlDocument> fragment(new XmlDocument);
  fragment->AddRef();
  IXmlElement* color = fragment->GetRoot()->InsertChild("color", kXmlElement, -1);
  color->InsertAttribute("r", W(u"1 & 2"), -1);
  // The attribute r of the element inside the Xml item.
  Read readLook = [](IPrefs* prefs, std::string* shown) {
    // Borrowed from the document: GetXml adds no reference when it is given a name, so there is no
    // Release here.
    IXmlElement* look = nullptr;
    int answer = prefs->GetXml(W(u"look"), &look);
    TString<unsigned short> r;
    *shown = look ? Narrow(look->GetAttribute(r, "r", nullptr, false)) : "<no element>";
    return answer;
  };

  // The type is only a label for failure messages. The set functions capture the local arrays by
  // reference and must run while those are alive.
  struct Row {
    const char* type;
    std::function<int(IPrefs*)> set;
    std::vector<std::string> stored;  // texts the saved file holds (words re-flowed, no blanks at the ends)
    Read get;
    std::string expected;
  };
  // The hex form has a 0x prefix and lower-case digits: 255 is stored as 0xff. The binary row
  // encodes 00 01 02 as AAEC and the remaining FE FF as /v8, without padding, giving seven
  // characters. GetBinary accepts that length because 7 % 4 is 3, and only a remainder of 1 is
  // refused. A string list becomes one item per string, all with the same name, whereas the other
  // lists share a single item.
  const std::vector<Row> rows = {
      {"long list",
       [&](IPrefs* p) { return p->SetLongList(W(u"longs"), longs); },
       {"<item name=\"longs\">1 2 3</item>"},
       Reads(&IPrefs::GetLongList, "longs"),
       Shown(longs)},
      {"hex list",
       [&](IPrefs* p) { return p->SetHexList(W(u"hexes"), hexes); },
       {"<item name=\"hexes\">0x10 0xffffffff</item>"},
       Reads(&IPrefs::GetHexList, "hexes"),
       Shown(hexes)},
      {"double list",
       [&](IPrefs* p) { return p->SetDoubleList(W(u"doubles"), doubles); },
       {"<item name=\"doubles\">1.5 -0.25</item>"},
       Reads(&IPrefs::GetDoubleList, "doubles"),
       Shown(doubles)},
      {"guid list",
       [&](IPrefs* p) { return p->SetGuidList(W(u"guids"), guids); },
       {"<item name=\"guids\">62A288C1-1596-4277-8418-C8A567A72D3E 40355941-960E-49C2-A620-F40F2061496B</item>"},
       Reads(&IPrefs::GetGuidList, "guids"),
       Shown(guids)},
      {"bool list",
       [&](IPrefs* p) { return p->SetBoolList(W(u"bits"), bits); },
       {"<item name=\"bits\">true false true</item>"},
       Reads(&IPrefs::GetBoolList, "bits"),
       Shown(bits)},
      {"long",
       [&](IPrefs* p) { return p->SetLong(W(u"long"), -5); },
       {"<item name=\"long\">-5</item>"},
       Reads(&IPrefs::GetLong, "long"),
       "-5"},
      {"hex",
       [&](IPrefs* p) { return p->SetHex(W(u"hex"), 255); },
       {"<item name=\"hex\">0xff</item>"},
       Reads(&IPrefs::GetHex, "hex"),
       "255"},
      {"double",
       [&](IPrefs* p) { return p->SetDouble(W(u"double"), 2.0); },
       {"<item name=\"double\">2</item>"},
       Reads(&IPrefs::GetDouble, "double"),
       "2"},
      {"bool",
       [&](IPrefs* p) { return p->SetBool(W(u"bool"), false); },
       {"<item name=\"bool\">false</item>"},
       Reads(&IPrefs::GetBool, "bool"),
       "false"},
      {"guid",
       [&](IPrefs* p) { return p->SetGuid(W(u"guid"), kGuidA); },
       {"<item name=\"guid\">62A288C1-1596-4277-8418-C8A567A72D3E</item>"},
       Reads(&IPrefs::GetGuid, "guid"),
       Shown(kGuidA)},
      {"binary",
       [&](IPrefs* p) { return p->SetBinary(W(u"binary"), binary); },
       {"<item name=\"binary\">AAEC/v8</item>"},
       Reads(&IPrefs::GetBinary, "binary"),
       Shown(binary)},
      {"string list",
       [&](IPrefs* p) { return p->SetStringWList(W(u"names"), names); },
       {"<item name=\"names\">one</item>", "<item name=\"names\">two &lt;&amp;&gt; three</item>"},
       Reads(&IPrefs::GetStringWList, "names"),
       "one|two <&> three"},
      // Written and read back trimmed.
      {"string",
       [&](IPrefs* p) { return p->SetStringA(W(u"text"), TString<char>("  caf\xC3\xA9 \t")); },
       {"<item name=\"text\">caf\xC3\xA9</item>"},
       Reads(&IPrefs::GetStringA, "text"),
       "caf\xC3\xA9"},
      {"xml",
       [&](IPrefs* p) { return p->SetXml(W(u"look"), color); },
       {"<item name=\"look\" type=\"XML\">", "<color r=\"1 &amp; 2\"/>"},
       readLook,
       "1 & 2"},
      {"ensured long list",
       [&](IPrefs* p) { return p->EnsureLongList(W(u"ranged"), longs, 0, 10); },
       {"<item name=\"ranged\">1 2 3</item>"},
       Reads(&IPrefs::GetLongList, "ranged"),
       Shown(longs)},
  };
  for (const Row& row : rows) ASSERT_EQ(0, row.set(a)) << row.type;
  // SetXml stored a copy, so the source document can go before the reload. The xml row's set
  // function must not run after this, since color belongs to that document.
  fragment.Reset();
  // The old accessor is not used past this point: it holds an uncounted pointer into the document
  // it was opened on.
  Restart();

  // The file is only searched for substrings, so the order of items and the layout around them do
  // not matter.
  std::string file = ReadFileBytes(Settings());
  for (const Row& row : rows)
    for (const std::string& text : row.stored) EXPECT_NE(std::string::npos, file.find(text)) << text << "\n" << file;

  IPrefs* b = Accessor();
  // Opened without create, so the section has to come from the loaded file.
  ASSERT_EQ(0, b->OpenSection(W(u"zimbrel/types"), false));
  for (const Row& row : rows) {
    std::string shown;
    EXPECT_EQ(0, row.get(b, &shown)) << row.type;
    EXPECT_EQ(row.expected, shown) << row.type;
  }

  IXmlElement* look = nullptr;
  ASSERT_EQ(0, b->GetXml(W(u"look"), &look));
  ASSERT_NE(nullptr, look);
  // EnsureAny finds an existing item and answers "kept" before SetXml is reached, so the element
  // passed in is not looked at.
  EXPECT_EQ(Code(kPrefsErrKept), b->EnsureXml(W(u"look"), look));
  // Setting an item from its own element keeps the element alive for the copy.
  EXPECT_EQ(0, b->SetXml(W(u"look"), look));
  std::string shown;
  // Fetches the element again, because the one in look belonged to the item that was just
  // replaced.
  EXPECT_EQ(0, readLook(b, &shown));
  EXPECT_EQ("1 & 2", shown);
  // The null value is refused before the old items are removed, so the stored item stays.
  EXPECT_EQ(kErrInvalidParameter, b->SetXml(W(u"look"), nullptr));
}

// Stores one text at a time as a string and reads it as four types, which pins the trimming, base,
// overflow and trailing-character rules of each ParseValue.
TEST_F(PrefsTest, ReadingTextsFollowsTheRuntimeRules) {
  IPrefs* a = Open("parse");
  // nullopt: the text does not parse as that type.
  struct Case {
    const char* text;
    // Read as signed decimal and held at the type's limits: 2147483648 gives INT32_MAX. Text
    // starting with 0x is read as unsigned base 16 and then cast, so 0xffffffff gives -1. Only a
    // lower-case x counts: 0X10 is read as decimal, stops at the X and gives 0.
    std::optional<int32_t> asLong;
    // Without 0x this too is read in base 10, so 42 is 42. A minus sign wraps modulo 2^32:
    // -2147483649 becomes 4294967296 - 2147483649 = 2147483647. Larger numbers stop at 0xFFFFFFFF.
    std::optional<uint32_t> asHex;
    // Accepts a leading point and an exponent, which the integer readings do not: 1.5e2 is 150
    // here but 1 there. The first character after blanks and sign must be a digit or a point,
    // which is what turns nan away.
    std::optional<double> asDouble;
    // The whole text is compared, untrimmed, with 0 and false, so the leading blank makes " false"
    // true. Only the empty text is invalid.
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
    // Set replaces the item, so all rows can share one name.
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
  // A missing item and an unreadable one give different codes.
  EXPECT_EQ(Code(kPrefsErrNoItem), a->GetLong(W(u"missing"), l));
  TByteArray bytes;
  // Four characters pass the length test, so it is the * outside the alphabet that gets this text
  // refused.
  ASSERT_EQ(0, a->SetStringW(W(u"v"), Wide("AAE*")));
  EXPECT_EQ(bad, a->GetBinary(W(u"v"), bytes));
}

TEST_F(PrefsTest, ListsSplitAtBlanksTabsAndLineFeeds) {
  IPrefs* a = Open("lists");
  TArray<int32_t> longs;
  // A run of separators counts as one, so the line feed and two blanks yield no empty word that
  // would fail to parse.
  ASSERT_EQ(0, a->SetStringW(W(u"l"), Wide("1\t2\n  3")));
  EXPECT_EQ(0, a->GetLongList(W(u"l"), longs));
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), Values(longs));
  ASSERT_EQ(0, a->SetStringW(W(u"l"), Wide("4 x 6")));
  // ParseList empties the output first, so 1 2 3 from the previous read is gone; it then appends 4
  // and stops at x.
  EXPECT_EQ(Code(kPrefsErrInvalidData), a->GetLongList(W(u"l"), longs));
  EXPECT_EQ((std::vector<int32_t>{4}), Values(longs));  // the values before the bad word stay
  TByteArray bools;
  // Each word follows the single Bool's rule: 0 and FALSE give 0, and any other word gives 1.
  ASSERT_EQ(0, a->SetStringW(W(u"b"), Wide("0 FALSE yes")));
  EXPECT_EQ(0, a->GetBoolList(W(u"b"), bools));
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 1}), Values<uint8_t>(bools));
  StringArray<unsigned short> empty;
  // Storing zero texts removes the items and writes none. A later GetStringWList would therefore
  // answer "no item" rather than an empty list.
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
  // Names match without regard to case, so this removes both items called name. The new item is
  // appended after other, with the name spelled as in this call.
  ASSERT_EQ(0, a->SetStringA(W(u"NAME"), TString<char>("c")));
  IXmlElement* section = nullptr;
  ASSERT_EQ(0, a->GetXml(nullptr, &section));
  // Two items remain, other at index 0 and NAME at index 1.
  EXPECT_EQ(2, section->CountChildrenNamed("item", kXmlElement));
  TString<unsigned short> value;
  section->GetChild(1, kXmlElement)->GetAttribute(value, "name", nullptr, false);
  EXPECT_EQ("NAME", Narrow(value));
  section->Release();
}

// Each row starts from a given stored text, or from no item, and checks both the answer and the
// text left behind. An answer of 0 means that Ensure wrote; the "kept" code means that the
// document was left alone.
TEST_F(PrefsTest, EnsureKeepsAcceptableItemsAndWritesDefaults) {
  IPrefs* a = Open("ensure");
  const int kept = Code(kPrefsErrKept);
  TArray<int32_t> def;
  // With the range 0 to 10, the stored "7 20" becomes "7 2 3 ": 20 takes the default at index 1,
  // and the missing third value is added. In "1 2 3 50 -4" the last two lie beyond this default's
  // three values, so they become the bounds 10 and 0.
  Fill(def, {1, 2, 3});
  TArray<uint32_t> hexDef;
  Fill(hexDef, {1u, 2u});
  TArray<double> dblDef;
  // A stored "3 nan" is replaced whole, since one unreadable word makes the list fail to parse. In
  // "3 -1" only the second value is out of range, so the 3 survives.
  Fill(dblDef, {0.5, 1.5, 2.5});
  struct Case {
    const char* stored;  // null: no item
    std::function<int()> ensure;
    int answer;
    // The raw text, so a trailing blank marks a list that Ensure wrote. A kept list still has the
    // form the row stored.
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
    // Null leaves the item absent, while an empty string stores an item with empty text, which
    // EnsureStringW keeps.
    if (c.stored) {
      ASSERT_EQ(0, a->SetStringW(W(u"v"), Wide(c.stored)));
    }
    // Ensure must run before RawText, which reads the text that it left.
    EXPECT_EQ(c.answer, c.ensure());
    EXPECT_EQ(c.after, RawText(a, "v"));
  }
}

}  // namespace
}  // namespace prefstest
