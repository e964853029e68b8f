/*
 * Runs the INI parser against real files in a temporary folder, and in a few tests against memory
 * blocks, checking return codes, getter answers and the bytes left behind. The fixture supplies
 * counted parsers and opened files; a typical test writes text, opens a parser on it, reads or
 * changes items, then saves or drops the parser and compares the file. The parser works on the
 * caller's TFile and may still write to it at its last release, so a file it has open must outlive
 * it or be let go with Close. Tables cover fixed cases, and a random round trip against a plain
 * model covers combinations.
 */
#include "ioworks/ini/IniFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/foundation/PathUtils.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/tests/FrameworkEnvironment.h"
#include "testsupport/TestSupport.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::ScopedTempDir;
using testsupport::WriteFileBytes;

// Both modes expect the file to exist already, which Put sees to by writing it first. Save writes
// into the same TFile that was opened, so tests that save need the write flag as well.
constexpr uint32_t kReadWrite = kFileModeRead | kFileModeWrite | kFileModeOpenExisting;
constexpr uint32_t kReadOnly = kFileModeRead | kFileModeOpenExisting;

// The members are public because SaveThenOpenRounds, a free function, uses the fixture through a
// reference.
class IniFileTest : public ::testing::Test {
 public:
  // A parser counted once, as the module hands it out, over the framework's
  // registry.
  QorPtr<IniFile> NewParser() {
    IniFile* parser = new IniFile(iotest::FrameworkRegistry());
    // The object starts at count 0, and the QorPtr takes over this one count. Reset or the end of
    // scope is therefore the last release, the moment at which a changed file is saved; several
    // tests depend on that.
    parser->AddRef();
    return QorPtr<IniFile>(parser);
  }

  // The codes of the set are not constants: the registry hands them out. The check must go through
  // the same registry that NewParser gives the parser, or the codes would not correspond.
  bool IsIniError(int code, int position) {
    return ErrorCodeIs(iotest::FrameworkRegistry(), code, position, "INI Parser");
  }

  // Writes text to name in the temporary folder and opens it.
  std::string Put(const std::string& name, const std::string& text, TFile& file, uint32_t mode = kReadWrite) {
    std::string path = m_dir / name;
    WriteFileBytes(path, text);
    // EXPECT rather than ASSERT, since ASSERT macros need a function returning void. The file
    // stays open for the caller, and the returned path lets the test read the bytes back later.
    EXPECT_TRUE(file.Open(path.c_str(), mode));
    return path;
  }

  // What Save writes for the parsed text (SaveAs onto a fresh file).
  std::string Rewritten(const std::string& text) {
    // Declared before the parser so that they are destroyed after it: the parser still refers to
    // the input file when it is released.
    TFile in, out;
    Put("in.ini", text, in);
    std::string outPath = Put("out.ini", "", out);
    QorPtr<IniFile> parser = NewParser();
    EXPECT_EQ(0, parser->Open(&in));
    EXPECT_EQ(0, parser->SaveAs(&out));
    out.Close();
    return ReadFileBytes(outPath);
  }

  ScopedTempDir m_dir;
};

// Traced for the first case: "  key = some value  # note" is cut at "#", which leaves the content
// "key = some value" and the comment "note"; splitting at "=" and trimming gives "key" and "some
// value", written as "key=some value #note".
TEST_F(IniFileTest, ParsedTextIsWrittenBackInTheWrittenForm) {
  struct Case {
    const char* what;
    const char* in;
    const char* out;
  } cases[] = {
      {"header and item with comments", "[Main] # first\r\n  key = some value  # note\r\n",
       "[Main] #first\r\nkey=some value #note\r\n\r\n"},
      {"a value is cut at #", "[s]\nk=a#b\n", "[s]\r\nk=a #b\r\n\r\n"},
      {"lines without = and comment-only lines vanish", "[s]\nno equals\n# only a comment\nk=v\n",
       "[s]\r\nk=v\r\n\r\n"},
      {"items without a header stay without one", "a=1\nb=2\n", "a=1\r\nb=2\r\n\r\n"},
      {"items before the first header", "a=1\n[s]\nb=2\n", "a=1\r\n\r\n[s]\r\nb=2\r\n\r\n"},
      {"a header again continues, first comment kept", "[A] #one\nx=1\n[a] #two\ny=2\n",
       "[A] #one\r\nx=1\r\ny=2\r\n\r\n"},
      {"an item again replaces and moves to the end", "[s]\nk=1\nj=2\nK=3 #c\n", "[s]\r\nj=2\r\nK=3 #c\r\n\r\n"},
      {"a header without ] is dropped", "[broken\nk=v\n", "k=v\r\n\r\n"},
      {"a header name is not trimmed", "[ a b ]rest\nk=v", "[ a b ]\r\nk=v\r\n\r\n"},
      {"CR alone ends lines, empty lines skipped", "[s]\r\r\rk=v\r\n\n", "[s]\r\nk=v\r\n\r\n"},
      {"an empty header names the nameless section", "[] #c\nk=v\n", "[] #c\r\nk=v\r\n\r\n"},
      {"the nameless section later on keeps its place", "[s]\nk=v\n[]\nn=1\n", "[s]\r\nk=v\r\n\r\n[]\r\nn=1\r\n\r\n"},
      {"an empty nameless section first keeps its header", "[]\n[s]\nk=v\n", "[]\r\n\r\n[s]\r\nk=v\r\n\r\n"},
      {"empty value, empty name", "k = \n= v\n", "k=\r\n=v\r\n\r\n"},
      {"an = in the value stays", "[s]\nk=a=b\n", "[s]\r\nk=a=b\r\n\r\n"},
      {"a section without items", "[empty]\n", "[empty]\r\n\r\n"},
      {"nothing but comments", "# a\n  # b\n\n", ""},
      {"a byte-order mark is no text", "\xEF\xBB\xBF[s]\nk=v\n", "[s]\r\nk=v\r\n\r\n"},
      // At the start of the file those bytes would be taken for the mark.
      {"an item named by the mark keeps it behind a header", " \xEF\xBB\xBF=\n", "[]\r\n\xEF\xBB\xBF=\r\n\r\n"},
      {"a name after the mark that begins with it", "\xEF\xBB\xBF\xEF\xBB\xBFk=v\nj=w\n",
       "[]\r\n\xEF\xBB\xBFk=v\r\nj=w\r\n\r\n"},
      {"names fold Latin-1 letters", "[s]\n\xC3\x89t\xC3\xA9=1\nx=0\n\xC3\xA9t\xC3\xA9=2\n",
       "[s]\r\nx=0\r\n\xC3\xA9t\xC3\xA9=2\r\n\r\n"},
      {"empty file", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.out, Rewritten(c.in)) << c.what;
    // The written form has to be a fixed point. This second pass catches output that looks right
    // but parses differently, such as a leading item name whose first bytes would be dropped as a
    // byte-order mark if no "[]" stood before it.
    EXPECT_EQ(c.out, Rewritten(c.out)) << c.what << ": the written form reads back as written";
  }
}

TEST_F(IniFileTest, GettersAnswerWhatWasParsed) {
  TFile file;
  Put("a.ini", "top=0\n[Main]\nKey=some value\nn=0x1F\n[Other]\n", file);
  QorPtr<IniFile> parser = NewParser();
  ASSERT_EQ(0, parser->Open(&file));
  TString<char> value;
  EXPECT_EQ(0, parser->GetString("main", "KEY", value));
  EXPECT_STREQ("some value", value.Chars());
  // A null section means the section without a name, where items before the first header are kept.
  EXPECT_EQ(0, parser->GetString(nullptr, "top", value));
  EXPECT_STREQ("0", value.Chars());
  EXPECT_EQ(kErrNotFound, parser->GetString("Main", "missing", value));
  EXPECT_EQ(kErrNotFound, parser->GetString("missing", "Key", value));

  StringArray<char> names;
  names.Append("kept");
  // The answer is the number of names added, not the length of the array: three sections are
  // appended behind "kept", which makes four entries. The nameless section counts because "top=0"
  // stands before the first header.
  EXPECT_EQ(3, parser->GetSectionNames(names));
  ASSERT_EQ(4, names.Count());
  EXPECT_STREQ("kept", names[0].Chars());
  EXPECT_STREQ("", names[1].Chars());
  EXPECT_STREQ("Main", names[2].Chars());
  EXPECT_STREQ("Other", names[3].Chars());
  StringArray<char> items;
  EXPECT_EQ(2, parser->GetItemNames("MAIN", items));
  ASSERT_EQ(2, items.Count());
  EXPECT_STREQ("Key", items[0].Chars());
  EXPECT_STREQ("n", items[1].Chars());
  // A section that exists but is empty answers 0, so callers can tell it from an unknown section,
  // which answers kErrNotFound.
  EXPECT_EQ(0, parser->GetItemNames("Other", items));
  EXPECT_EQ(kErrNotFound, parser->GetItemNames("missing", items));
}

TEST_F(IniFileTest, NumbersReadAsThe32BitRuntimeReadsThem) {
  // Numbers are read from the front and the rest is ignored, so "12abc" gives 12 and "2.5" gives 2
  // as a long. Decimal values out of range stop at the int32_t limits. With "0x" the value stops
  // at 32 unsigned bits: "0xFFFFFFFFF" becomes 0xFFFFFFFF, which is -1 as int32_t and 4294967295
  // as a double.
  struct Case {
    const char* value;
    bool number;
    int32_t asLong;
    double asDouble;
  } cases[] = {
      {"0x1F", true, 31, 31.0},
      {"12abc", true, 12, 12.0},
      {"-7", true, -7, -7.0},
      {"2.5", true, 2, 2.5},
      {"99999999999", true, INT32_MAX, 99999999999.0},
      {"-99999999999", true, INT32_MIN, -99999999999.0},
      {"0xFFFFFFFFF", true, -1, 4294967295.0},
      // Only lower-case "0x" selects base 16: strtol stops after the "0", strtod
      // reads the hexadecimal form on its own.
      {"0X10", true, 0, 16.0},
      {"abc", false, 0, 0.0},
      {"", false, 0, 0.0},
  };
  // No file is opened: the sections live in the parser, so setters and getters work without one.
  QorPtr<IniFile> parser = NewParser();
  for (const Case& c : cases) {
    ASSERT_EQ(0, parser->SetString("n", "v", c.value)) << c.value;
    // Start values that no case expects, so a getter that answers 0 without storing a result is
    // noticed. When the text is no number, the long must still be 123 afterwards.
    int32_t asLong = 123;
    double asDouble = 0.5;
    int rcLong = parser->GetLong("n", "v", &asLong);
    int rcDouble = parser->GetDouble("n", "v", &asDouble);
    if (c.number) {
      EXPECT_EQ(0, rcLong) << c.value;
      EXPECT_EQ(c.asLong, asLong) << c.value;
      EXPECT_EQ(0, rcDouble) << c.value;
      EXPECT_DOUBLE_EQ(c.asDouble, asDouble) << c.value;
    } else {
      EXPECT_TRUE(IsIniError(rcLong, IniFile::kErrorType)) << c.value;
      EXPECT_TRUE(IsIniError(rcDouble, IniFile::kErrorType)) << c.value;
      EXPECT_EQ(123, asLong);
    }
  }
  int32_t v = 0;
  EXPECT_EQ(kErrNotFound, parser->GetLong("n", "missing", &v));
  double d = 0;
  EXPECT_EQ(kErrNotFound, parser->GetDouble("missing", "v", &d));
  // The item now holds the empty text of the last case, which is no number. Getting
  // kErrInvalidParameter instead of the type error shows that the null pointer is reported first.
  EXPECT_EQ(kErrInvalidParameter, parser->GetLong("n", "v", nullptr));
}

// Setters answer the item's position in its section. Starting from a, b: setting "A" removes a and
// appends, giving b, A and position 1; n and d follow at 2 and 3; the first item of a new section
// is at 0. Removing b leaves A, n, d.
TEST_F(IniFileTest, SettersAppendReplaceAndRemove) {
  TFile file;
  std::string path = Put("a.ini", "[s] #sc\na=1 #ca\nb=2\n", file);
  QorPtr<IniFile> parser = NewParser();
  ASSERT_EQ(0, parser->Open(&file));
  EXPECT_EQ(1, parser->SetString("S", "A", "x"));  // moves to the end, loses its comment
  EXPECT_EQ(2, parser->SetLong("s", "n", -42));
  EXPECT_EQ(3, parser->SetDouble("s", "d", 0.25));
  EXPECT_EQ(0, parser->SetString("new", "k", "v"));
  EXPECT_EQ(0, parser->RemoveItem("s", "b"));
  EXPECT_EQ(kErrNotFound, parser->RemoveItem("s", "b"));
  EXPECT_EQ(kErrNotFound, parser->RemoveItem("nope", "a"));
  EXPECT_EQ(0, parser->SetString("gone", "k", "v"));
  EXPECT_EQ(0, parser->RemoveSection("GONE"));
  EXPECT_EQ(kErrNotFound, parser->RemoveSection("gone"));
  ASSERT_EQ(0, parser->Save());
  file.Close();
  // The section keeps its first spelling "s" and its comment although it was addressed as "S",
  // while the replaced item takes the new spelling "A". The section "gone" leaves no trace.
  EXPECT_EQ("[s] #sc\r\nA=x\r\nn=-42\r\nd=0.25\r\n\r\n[new]\r\nk=v\r\n\r\n", ReadFileBytes(path));
}

TEST_F(IniFileTest, TextTheFileCannotCarryIsRefused) {
  // Each text would read back differently: "#" starts a comment, CR or LF ends the line, blanks at
  // the ends are trimmed, "=" in a name splits it too early, a leading "[" makes the line a header
  // and "]" ends a section name. An item also needs a name pointer, so null is refused.
  struct Case {
    const char* section;
    const char* item;
    const char* value;
  } cases[] = {
      {"s", "k", "a#b"}, {"s", "k", "a\nb"}, {"s", "k", " lead"}, {"s", "k", "trail\t"},
      {"s", "k=", "v"},  {"s", "[k", "v"},   {"s", " k", "v"},    {"s", "k#", "v"},
      {"a]b", "k", "v"}, {"a#b", "k", "v"},  {"a\rb", "k", "v"},  {"s", nullptr, "v"},
  };
  QorPtr<IniFile> parser = NewParser();
  for (const Case& c : cases)
    EXPECT_EQ(kErrInvalidParameter, parser->SetString(c.section, c.item, c.value)) << c.item << c.value;
  StringArray<char> names;
  // A refused call must not leave behind the section it would have created.
  EXPECT_EQ(0, parser->GetSectionNames(names));
}

TEST_F(IniFileTest, UnderTheWholeValueRuleHashIsText) {
  TFile file;
  Put("a.pls", "[playlist]\nTitle1=Groove Salad (#1): ambient\n# a line of its own\nk=v #x\n", file);
  QorPtr<IniFile> parser = NewParser();
  // A value outside the enum is refused, and the parser remains usable with a valid rule
  // afterwards.
  EXPECT_EQ(kErrInvalidParameter, parser->SetValueRule(static_cast<IniValueRule>(7)));
  // Set before Open, because the rule decides how the lines are split while the file is parsed.
  ASSERT_EQ(0, parser->SetValueRule(IniValueRule::kWhole));
  ASSERT_EQ(0, parser->Open(&file));
  TString<char> value;
  ASSERT_EQ(0, parser->GetString("Playlist", "title1", value));
  EXPECT_STREQ("Groove Salad (#1): ambient", value.Chars());
  ASSERT_EQ(0, parser->GetString("playlist", "k", value));
  EXPECT_STREQ("v #x", value.Chars());
  EXPECT_EQ(kErrNotFound, parser->GetString("playlist", "# a line of its own", value));
  // What it writes reads back whole under the same rule; names still refuse "#".
  EXPECT_EQ(2, parser->SetString("playlist", "title2", "#2 of #3"));
  EXPECT_EQ(kErrInvalidParameter, parser->SetString("playlist", "k#", "v"));
  TFile out;
  const std::string path = Put("b.pls", "", out);
  ASSERT_EQ(0, parser->SaveAs(&out));
  EXPECT_EQ("[playlist]\r\nTitle1=Groove Salad (#1): ambient\r\nk=v #x\r\ntitle2=#2 of #3\r\n\r\n",
            ReadFileBytes(path));
  // The system's own rule keeps cutting at "#".
  QorPtr<IniFile> own = NewParser();
  // The same TFile is opened right after being written, without a rewind in between, so Open has
  // to read the content from its start. This parser has the default rule, and the title is cut
  // just before "#1".
  ASSERT_EQ(0, own->Open(&out));
  ASSERT_EQ(0, own->GetString("playlist", "title1", value));
  EXPECT_STREQ("Groove Salad (", value.Chars());
  EXPECT_EQ(kErrInvalidParameter, own->SetString("playlist", "t", "a#b"));
}

// No text of the parser can hold a NUL byte: a file with one in a name, a
// value or a comment is refused whole, so a later save cannot write it back
// cut short. A NUL in a line that is dropped anyway does not matter.
TEST_F(IniFileTest, NulInANameValueOrCommentIsRefused) {
  using namespace std::string_literals;
  struct Case {
    const char* what;
    // A std::string built from "s" literals, because a plain C string would end at the very NUL
    // the case is about and the bytes after it would be lost.
    std::string text;
    int answer;
  } cases[] = {
      {"in a section name", "[a\0b]\nk=v\n"s, kErrInvalidParameter},
      {"in an item name", "[s]\nk\0j=v\n"s, kErrInvalidParameter},
      {"in a value", "[s]\nk=v\0w\n"s, kErrInvalidParameter},
      {"at the end of a value", "[s]\nk=v\0"s, kErrInvalidParameter},
      {"in an item's comment", "[s]\nk=v #c\0d\n"s, kErrInvalidParameter},
      {"in a header's comment", "[s] #\0\nk=v\n"s, kErrInvalidParameter},
      {"in a line without =", "[s]\nno\0equals\nk=v\n"s, 0},
      {"in a comment-only line", "[s]\n# \0\nk=v\n"s, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TFile file;
    const std::string path = Put("nul.ini", c.text, file);
    {
      // The inner scope ends the parser before file.Close below, since saving at the last release
      // needs the file still open.
      QorPtr<IniFile> parser = NewParser();
      ASSERT_EQ(c.answer, parser->Open(&file));
      if (c.answer != 0) {
        EXPECT_TRUE(IsIniError(parser->Save(), IniFile::kErrorNotOpen));  // no file kept
        StringArray<char> names;
        EXPECT_EQ(0, parser->GetSectionNames(names));  // nor any of its sections
      } else {
        TString<char> value;
        ASSERT_EQ(0, parser->GetString("s", "k", value));
        EXPECT_STREQ("v", value.Chars());
        // Changing the value forces a rewrite at release. The file then shows that the dropped
        // line with the NUL is simply gone and the rest is complete.
        EXPECT_EQ(0, parser->SetString("s", "k", "w"));
      }
    }  // the last release saves a changed, kept file
    file.Close();
    // A refused file must keep its exact bytes, the NUL included, even though a parser was
    // released over it.
    EXPECT_EQ(c.answer != 0 ? c.text : "[s]\r\nk=w\r\n\r\n", ReadFileBytes(path));
  }
}

TEST_F(IniFileTest, FileErrorsAnswerTheSetsPositions) {
  QorPtr<IniFile> parser = NewParser();
  TFile closed;
  // A null pointer and a TFile that was never opened give the same answer, so callers need only
  // one check.
  EXPECT_TRUE(IsIniError(parser->Open(nullptr), IniFile::kErrorNotOpen));
  EXPECT_TRUE(IsIniError(parser->Open(&closed), IniFile::kErrorNotOpen));
  EXPECT_TRUE(IsIniError(parser->SaveAs(&closed), IniFile::kErrorNotOpen));
  EXPECT_TRUE(IsIniError(parser->Close(), IniFile::kErrorNotOpen));
  EXPECT_TRUE(IsIniError(parser->Save(), IniFile::kErrorNotOpen));

  TFile file;
  Put("a.ini", "k=v\n", file);
  ASSERT_EQ(0, parser->Open(&file));
  EXPECT_EQ(0, parser->Close());
  EXPECT_TRUE(IsIniError(parser->Close(), IniFile::kErrorNotOpen));
  TString<char> value;
  EXPECT_EQ(kErrNotFound, parser->GetString(nullptr, "k", value));  // Close forgot the sections

  void* out = nullptr;
  EXPECT_EQ(0, parser->QueryInterface(IID_IniFile, &out, false, nullptr));
  EXPECT_EQ(static_cast<IIniFile*>(parser.Get()), out);
  // The pointer is still set from the query before, so finding it null afterwards proves that a
  // failed query clears it.
  EXPECT_EQ(kErrUnknownType, parser->QueryInterface(IID_XmlDocument, &out, true, nullptr));
  EXPECT_EQ(nullptr, out);
}

TEST_F(IniFileTest, FilesBeyondTheLimitsAreRefusedWhole) {
  std::string manySections, manyItems;
  // The loop runs up to and including the limit, which makes 1025 sections, one more than allowed.
  // The item loop below does the same within one section.
  for (int i = 0; i <= IniFile::kMaxSections; ++i) manySections += "[s" + std::to_string(i) + "]\n";
  manyItems = "[s]\n";
  for (int i = 0; i <= IniFile::kMaxItems; ++i) manyItems += "k" + std::to_string(i) + "=v\n";
  // One byte over the limit and nothing but a comment, so it would parse to no sections at all:
  // only the check on the size can refuse it.
  const std::string tooLarge(IniFile::kMaxContentBytes + 1, '#');
  for (const std::string* text : std::vector<const std::string*>{&manySections, &manyItems, &tooLarge}) {
    TFile file;
    Put("big.ini", *text, file);
    QorPtr<IniFile> parser = NewParser();
    EXPECT_EQ(kErrOutOfRange, parser->Open(&file));
    EXPECT_TRUE(IsIniError(parser->Save(), IniFile::kErrorNotOpen));  // no file kept
    StringArray<char> names;
    EXPECT_EQ(0, parser->GetSectionNames(names));
  }
  QorPtr<IniFile> parser = NewParser();
  for (int i = 0; i < IniFile::kMaxItems; ++i) ASSERT_EQ(i, parser->SetLong("s", std::to_string(i).c_str(), i));
  EXPECT_EQ(kErrOutOfRange, parser->SetLong("s", "one more", 0));
  // The section is full with 1024 items. Replacing "0" takes it out and appends it again, so the
  // count stays the same and the item lands at position 1023.
  EXPECT_EQ(IniFile::kMaxItems - 1, parser->SetLong("s", "0", 0));  // replacing is not growing
}

TEST_F(IniFileTest, FileIsRewrittenOnlyWhenSomethingChanged) {
  // Chosen to differ from the written form in its comment line, its LF line ends and the blanks
  // around "=", so that any rewrite shows in the bytes.
  const std::string original = "# kept only while unchanged\n[s]\nk = v\n";
  {
    TFile file;
    std::string path = Put("a.ini", original, file);
    QorPtr<IniFile> parser = NewParser();
    ASSERT_EQ(0, parser->Open(&file));
    EXPECT_EQ(0, parser->Save());
    // A replaced item moves to the end and loses its comment. Here it is already last, has no
    // comment and keeps its value, so nothing differs and the file must not count as changed.
    EXPECT_EQ(0, parser->SetString("s", "k", "v"));  // the same value on the last item
    parser.Reset();                                  // the last Release saves
    file.Close();
    EXPECT_EQ(original, ReadFileBytes(path));
  }
  {
    TFile file;
    std::string path = Put("b.ini", original, file);
    QorPtr<IniFile> parser = NewParser();
    ASSERT_EQ(0, parser->Open(&file));
    EXPECT_EQ(0, parser->SetString("s", "k", "w"));
    // Released before the file is closed, as the save happens here. One changed value rewrites the
    // whole file, so the comment line disappears and the line ends become CR LF.
    parser.Reset();
    file.Close();
    EXPECT_EQ("[s]\r\nk=w\r\n\r\n", ReadFileBytes(path));
  }
}

TEST_F(IniFileTest, ReadOnlyFileIsNeverWritten) {
  TFile file;
  const std::string original = "[s]\nk=v\n";
  std::string path = Put("a.ini", original, file, kReadOnly);
  QorPtr<IniFile> parser = NewParser();
  ASSERT_EQ(0, parser->Open(&file));
  // The change succeeds in memory; the mode of the file matters only when saving.
  EXPECT_EQ(0, parser->SetString("s", "k", "changed"));
  EXPECT_TRUE(IsIniError(parser->Save(), IniFile::kErrorReadOnly));
  // The release still has an unsaved change and must drop it without touching the file.
  parser.Reset();
  file.Close();
  EXPECT_EQ(original, ReadFileBytes(path));

  static char block[] = "[s]\nk=v\n";
  TFile memory;
  // The size leaves out the terminating NUL, which would otherwise be part of the content. It
  // stays in the array, so the block can be compared as a C string at the end.
  ASSERT_TRUE(memory.OpenMemory(block, sizeof block - 1, false, nullptr, nullptr));
  QorPtr<IniFile> onMemory = NewParser();
  ASSERT_EQ(0, onMemory->Open(&memory));
  EXPECT_EQ(0, onMemory->RemoveSection("s"));
  EXPECT_TRUE(IsIniError(onMemory->Save(), IniFile::kErrorReadOnly));
  EXPECT_STREQ("[s]\nk=v\n", block);
}

TEST_F(IniFileTest, ShortWriteAnswersMinusTenAndKeepsTheChange) {
  char block[12] = "[s]\nk=v\n";
  TFile memory;  // a fixed block: writes are cut at its end
  // Only 8 of the 12 bytes are given to the file and no function for growing the block is passed.
  // The header line "[s]" with CR LF takes 5 bytes and "k=v" with its line end would reach 10, so
  // the save runs out in the second line.
  ASSERT_TRUE(memory.OpenMemory(block, 8, true, nullptr, nullptr));
  QorPtr<IniFile> parser = NewParser();
  ASSERT_EQ(0, parser->Open(&memory));
  ASSERT_EQ(1, parser->SetString("s", "long", "a value longer than the block"));
  EXPECT_EQ(kErrDiskFull, parser->Save());
  EXPECT_EQ(0, std::string(block, 8).compare(0, 5, "[s]\r\n"));
  // A failed save must leave the parser marked as changed; otherwise this call would answer 0 with
  // the file only partly written.
  EXPECT_EQ(kErrDiskFull, parser->Save());  // still changed: tried again
  parser->Close();
}

// Which texts a round of SetString calls draws from: only text the written
// form carries (every call must succeed), or any text, the characters it
// cannot carry included (a call either succeeds or is refused).
enum class Texts { kCarried, kAny };

// Random sections, items and values set, saved and opened again: every call
// that was not refused reads back exactly, sections and items in order.
void SaveThenOpenRounds(IniFileTest& test, Texts texts, uint32_t seed) {
  // The output of mt19937 is fixed by the standard and is reduced with "%" rather than a library
  // distribution, so a seed gives the same rounds everywhere and a failure can be repeated.
  std::mt19937 random(seed);
  // The last two bytes are drawn one at a time, so texts may hold half of a UTF-8 sequence; they
  // must come back byte for byte. The blank, "=" and the brackets are legal only in some places,
  // which the callers of text handle.
  const std::string carried = "abcXYZ09_ .-[=]\xC3\xA9";
  const std::string any = carried + "#\r\n\t";
  const std::string& nameChars = texts == Texts::kAny ? any : carried;
  auto text = [&](size_t maxLength, const std::string& forbidden) {
    std::string s;
    size_t length = random() % (maxLength + 1);
    while (s.size() < length) {
      char c = nameChars[random() % nameChars.size()];
      // A forbidden character is drawn again rather than skipped, so the length stays as chosen.
      // For any text the forbidden list is ignored, since refusing such characters is then the
      // parser's task.
      if (texts == Texts::kAny || forbidden.find(c) == std::string::npos) s += c;
    }
    return s;
  };
  int refused = 0, accepted = 0;
  for (int round = 0; round < 40; ++round) {
    QorPtr<IniFile> parser = test.NewParser();
    // The expected content: (section, [(item, value)]) with names unique
    // without regard to case, as the parser keeps them.
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> model;
    int sectionCount = 1 + static_cast<int>(random() % 6);
    for (int s = 0; s < sectionCount; ++s) {
      std::string section = (random() % 4 == 0) ? std::string() : text(8, "]");
      int itemCount = static_cast<int>(random() % 6);
      for (int i = 0; i < itemCount; ++i) {
        std::string item = text(8, "= ");
        // At the front of a line "[" would make it a header, so the name would be refused. Further
        // inside a name it is harmless, which is why only the first character is changed.
        if (texts == Texts::kCarried && !item.empty() && item[0] == '[') item[0] = 'x';
        std::string value = text(12, " ");
        int rc = parser->SetString(section.c_str(), item.c_str(), value.c_str());
        // Only kErrInvalidParameter counts as a refusal. Another error fails the assertion below,
        // and a refused call leaves the model as it was.
        if (texts == Texts::kAny && rc == kErrInvalidParameter) {
          ++refused;
          continue;
        }
        ASSERT_GE(rc, 0) << section << "/" << item << "=" << value;
        ++accepted;
        // The model follows the parser's rules: a section is found without regard to case and
        // keeps its first spelling, a new one goes to the end.
        auto found = model.begin();
        while (found != model.end() && CompareText(found->first.c_str(), section.c_str(), false) != 0) ++found;
        if (found == model.end()) found = model.insert(model.end(), {section, {}});
        auto& items = found->second;
        // An item set again is taken out here and appended below: a, b and then "A" gives b, A.
        // The loop stops after erasing because the iterator is no longer valid, and names are
        // unique, so there is no second match.
        for (auto it = items.begin(); it != items.end(); ++it)
          if (CompareText(it->first.c_str(), item.c_str(), false) == 0) {
            items.erase(it);
            break;
          }
        items.emplace_back(item, value);
      }
    }
    // A nameless section must hold items to exist in a file without a header.
    if (!model.empty() && model[0].first.empty() && model[0].second.empty()) {
      ASSERT_EQ(0, parser->RemoveSection(""));
      model.erase(model.begin());
    }

    TFile out;
    std::string path = test.Put("round.ini", "stale content\n", out);
    ASSERT_EQ(0, parser->SaveAs(&out));
    parser.Reset();
    TFile in;
    ASSERT_TRUE(in.Open(path.c_str(), kReadWrite));
    QorPtr<IniFile> reader = test.NewParser();
    ASSERT_EQ(0, reader->Open(&in)) << ReadFileBytes(path);
    StringArray<char> sections;
    // ASSERT, not EXPECT, because the loop below indexes the array by the size of the model and
    // would run past its end if the counts differed.
    ASSERT_EQ(static_cast<int>(model.size()), reader->GetSectionNames(sections)) << ReadFileBytes(path);
    for (size_t s = 0; s < model.size(); ++s) {
      EXPECT_EQ(model[s].first, sections[static_cast<int>(s)].Chars());
      StringArray<char> items;
      ASSERT_EQ(static_cast<int>(model[s].second.size()), reader->GetItemNames(model[s].first.c_str(), items));
      for (size_t i = 0; i < model[s].second.size(); ++i) {
        EXPECT_EQ(model[s].second[i].first, items[static_cast<int>(i)].Chars());
        TString<char> value;
        ASSERT_EQ(0, reader->GetString(model[s].first.c_str(), model[s].second[i].first.c_str(), value));
        EXPECT_EQ(model[s].second[i].second, value.Chars()) << ReadFileBytes(path);
      }
    }
  }
  // Both kinds of call occur in a round of any text.
  if (texts == Texts::kAny) {
    // Forty rounds with on average 3.5 sections of 2.5 items make about 350 calls. More than 20 of
    // each kind is a low bar, there to notice when one kind nearly vanishes and the test stops
    // proving anything.
    EXPECT_GT(refused, 20);
    EXPECT_GT(accepted, 20);
  }
}

// A save then an open gives back every section and item, in order.
TEST_F(IniFileTest, SaveThenOpenGivesBackWhatWasSaved) { SaveThenOpenRounds(*this, Texts::kCarried, 20240611); }

// Any text either is refused or comes back exactly: nothing SetString takes
// is altered by the written form.
TEST_F(IniFileTest, AnyTextIsRefusedOrSavedAndOpenedUnchanged) { SaveThenOpenRounds(*this, Texts::kAny, 20240612); }

// Both threads change one parser, each in its own section, while also listing the sections the
// other may be adding. The names repeat every 50 turns, so 200 turns set each of "0" to "49" four
// times, and replacing keeps the count at 50. A lost or doubled item would show in the final
// counts.
TEST_F(IniFileTest, CallsFromTwoThreadsAreSerialised) {
  QorPtr<IniFile> parser = NewParser();
  auto work = [&](const char* section) {
    for (int i = 0; i < 200; ++i) {
      parser->SetLong(section, std::to_string(i % 50).c_str(), i);
      StringArray<char> names;
      parser->GetSectionNames(names);
    }
  };
  std::thread a(work, "a"), b(work, "b");
  // Both threads must have ended before the counts are final, and before the parser and the lambda
  // they use by reference go out of scope.
  a.join();
  b.join();
  StringArray<char> items;
  EXPECT_EQ(50, parser->GetItemNames("a", items));
  EXPECT_EQ(50, parser->GetItemNames("b", items));
}

}  // namespace
