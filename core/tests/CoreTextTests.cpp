// The core's text helpers and the foundation readers it reads script values
// with: numbers from one value or an array of values, keywords from a table,
// GUIDs from 16-bit text and text from big-endian bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/common/CoreTextUtilities.h"
#include "framework/foundation/Guid.h"
#include "framework/foundation/ModuleLookupTable.h"
#include "framework/foundation/ScriptValueReaders.h"
#include "framework/foundation/BasicErrors.h"
#include "testsupport/core/CoreTestSupport.h"
#include "zml/IZmlModule.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptObject.h"

namespace {

using testsupport::Narrow;
using testsupport::Wide;

// Fixture for the tests that need real script values from the markup module. The big-endian test
// at the end makes none and so does without it.
class CoreTextTest : public coretest::BoundCoreTest {
 protected:
  // A value of the markup module: a scalar of one text, or an array of them.
  QorPtr<IScriptObject> Value(const std::vector<std::string>& texts, bool array) {
    void* made = nullptr;
    // EXPECT rather than ASSERT, because a fatal assertion can only stand in a function that
    // returns void.
    EXPECT_EQ(kOk, QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ScriptDataObject, &made, nullptr));
    QorPtr<IScriptObject> value(static_cast<IScriptObject*>(made));
    auto* data = static_cast<IScriptData*>(value->QueryScriptInterface(IID_ScriptData));
    if (!array) {
      data->SetText(Wide(texts.at(0)));
      return value;
    }
    // Adding elements is what makes the value an array, even with a single text; the row with "4"
    // and n of 1 relies on this.
    for (const std::string& t : texts) {
      auto* element = static_cast<IScriptData*>(data->AddElement()->QueryScriptInterface(IID_ScriptData));
      element->SetText(Wide(t));
    }
    return value;
  }
};

TEST_F(CoreTextTest, ReadersTakeOneValueOrAnArrayOfExactlyN) {
  struct Case {
    std::vector<std::string> texts;
    bool array;
    // Both 0 and 1 ask for a single scalar, as the "-12" row with 0 shows.
    int n;
    bool answer;
    std::vector<int32_t> read;  // the outputs after the call (preset -7)
  } const cases[] = {
      {{"0x1F"}, false, 1, true, {31}},
      {{"abc"}, false, 1, false, {-7}},
      {{"-12"}, false, 0, true, {-12}},
      {{"4", "5"}, true, 3, false, {-7, -7, -7}},  // two elements for three: nothing written
      {{"4", "5", "6"}, true, 3, true, {4, 5, 6}},
      {{"4", "x", "6"}, true, 3, false, {-7, -7, 6}},  // read from the last: those above stay written
      {{"4"}, true, 1, false, {-7}},                    // one element is an array, not a value
  };
  for (const Case& c : cases) {
    // Sized by the expected outputs rather than by n, since a call with n of 0 still writes one
    // number.
    std::vector<int32_t> out(c.read.size(), -7);
    // The temporary value lives until the end of the full expression, so the pointer from Get()
    // stays valid throughout the call.
    EXPECT_EQ(c.answer, ScriptValue::ReadInts(out.data(), Value(c.texts, c.array).Get(), c.n)) << c.texts[0];
    EXPECT_EQ(c.read, out) << c.texts[0];
  }
  uint32_t u = 0;
  // The largest 32-bit value, above what a signed reader could hold, has to arrive whole.
  EXPECT_TRUE(ScriptValue::ReadUnsigneds(&u, Value({"0xFFFFFFFF"}, false).Get(), 1));
  EXPECT_EQ(0xFFFFFFFFu, u);
  double d[2] = {0, 0};
  // Reals accept hexadecimal too: "0x10" reads as 16.
  EXPECT_TRUE(ScriptValue::ReadReals(d, Value({"1.5", "0x10"}, true).Get(), 2));
  EXPECT_EQ(1.5, d[0]);
  EXPECT_EQ(16.0, d[1]);
  // A point without any digit is not a number.
  EXPECT_FALSE(ScriptValue::ReadReals(d, Value({"."}, false).Get(), 1));
}

TEST_F(CoreTextTest, KeywordsAreFoundFromTheLastEntryWithoutCase) {
  // The first two names differ only in case, so the value found tells which end the search starts
  // from: 2 means the last.
  static constexpr ModuleLookupEntry kSides[] = {{"left", 1}, {"Left", 2}, {"right", 3}};
  static constexpr ModuleLookupTable kTable{kSides};
  int32_t v = 0;
  EXPECT_TRUE(ModuleLookupTable::Find(kTable, Wide("LEFT"), &v));
  EXPECT_EQ(2, v) << "the later entry";
  // The preset 9 shows that a miss leaves the output alone, and "lef" shows that a mere beginning
  // of a keyword does not match.
  v = 9;
  EXPECT_FALSE(ModuleLookupTable::Find(kTable, Wide("lef"), &v));
  EXPECT_EQ(9, v);
  // The same entries with a count of 0 form an empty table, so even a listed word is not found.
  EXPECT_FALSE(ModuleLookupTable::Find(ModuleLookupTable(kSides, 0), Wide("left"), &v));
  int32_t both[2] = {0, 0};
  // Each element is looked up separately and fills the output at its own index.
  EXPECT_TRUE(ScriptValue::ReadKeywords(kTable, both, Value({"RIGHT", "left"}, true).Get(), 2));
  EXPECT_EQ(3, both[0]);
  EXPECT_EQ(2, both[1]);
}

TEST_F(CoreTextTest, GuidsFrom16BitText) {
  Guid g = kNullGuid;
  ASSERT_TRUE(g.FromString(Wide("50145cde-cea8-4041-b07e-337faf511bfc")));
  EXPECT_EQ(CLSID_QorLibrary, g);
  // Refused are a GUID in braces, an empty text, one cut short, and one ending in a character
  // outside ASCII.
  for (const char* bad : {"{50145CDE-CEA8-4041-B07E-337FAF511BFC}", "", "50145CDE-CEA8-4041", "50145CDE-CEA8-4041-B07E-337FAF5\xc3\xa9"}) {
    // Set afresh for each text to a GUID that is not null, so a partial write or a reset to null
    // would show.
    Guid kept = IID_QorRegistrar;
    EXPECT_FALSE(kept.FromString(Wide(bad))) << bad;
    EXPECT_EQ(IID_QorRegistrar, kept) << bad;
  }
  Guid kept = IID_QorRegistrar;
  // The cast gives the null pointer the type of 16-bit text.
  EXPECT_FALSE(kept.FromString(static_cast<const unsigned short*>(nullptr)));
  EXPECT_EQ(IID_QorRegistrar, kept);
}

TEST(ReadBigEndianText, EachCharacterIsTwoBytesHighFirst) {
  const uint8_t ab[] = {0x00, 0x41, 0x00, 0x42};
  TString<unsigned short> text;
  // The last argument counts characters while the answer counts bytes read: 2 characters give 4.
  EXPECT_EQ(4, ReadBigEndianText(text, ab, 2));
  EXPECT_EQ("AB", Narrow(text));
  const uint8_t withZero[] = {0x00, 0x41, 0x00, 0x00, 0x20, 0xAC};
  EXPECT_EQ(6, ReadBigEndianText(text, withZero, 3));
  // Fatal, because the lines below index up to the third character.
  ASSERT_EQ(3, text.Length()) << "a zero stays in the string";
  EXPECT_EQ(0x41, text[0]);
  EXPECT_EQ(0, text[1]);
  EXPECT_EQ(0x20AC, text[2]);
  // Reading no characters also empties the text left by the previous call.
  EXPECT_EQ(0, ReadBigEndianText(text, ab, 0));
  EXPECT_TRUE(text.IsEmpty());
}

}  // namespace
