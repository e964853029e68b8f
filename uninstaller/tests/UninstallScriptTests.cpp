// The uninstall script's text: what the writer writes, byte for byte, and how the reader splits a
// script into commands, refusing what the writer never writes.
#include <gtest/gtest.h>

#include "uninstaller/UninstallScript.h"
#include "uninstaller/tests/UninstallerTestSupport.h"

namespace {

using Text = TString<unsigned short>;
using uninstallertest::ScriptBytes;

Text T(const char* s) {
  Text t;
  t.AssignA(s);
  return t;
}

std::string Narrow(const Text& t) { return testsupport::Narrow(t); }

// A command as "kind arg|arg|arg".
std::string Describe(const ScriptCommand& c) {
  static const char* const kNames[] = {"del", "rd", "regdelete", "regrevert"};
  std::string out = kNames[static_cast<int>(c.kind)];
  for (size_t i = 0; i < c.arguments.size(); ++i) out += (i ? "|" : " ") + Narrow(c.arguments[i]);
  return out;
}

std::vector<std::string> Commands(const std::string& text) {
  ParsedScript parsed = ParseUninstallScript(ScriptBytes(text));
  std::vector<std::string> out;
  if (parsed.problem != ScriptProblem::kNone) out.push_back(std::string("refused: ") + ScriptProblemText(parsed.problem));
  for (const ScriptCommand& c : parsed.commands) out.push_back(Describe(c));
  return out;
}

}  // namespace

// The bytes: the mark, then each command on a line of its own ended by one line feed, arguments in
// quotes, the root bare, every character 16-bit little-endian.
TEST(UninstallScript, TheWriterWritesTheExactBytes) {
  UninstallScriptWriter writer;
  EXPECT_TRUE(writer.Del(T("/opt/z b/a.so")));
  EXPECT_TRUE(writer.Registry(true, T("HKCU"), T("Software\\Team Zimbrel"), Text()));
  EXPECT_TRUE(writer.Registry(false, T("HKCR"), T(".mp3"), T("Content Type")));
  EXPECT_TRUE(writer.Rd(T("/opt/z b")));
  EXPECT_EQ(4, writer.CommandCount());
  const std::string expected = ScriptBytes(
      "del \"/opt/z b/a.so\"\n"
      "regdelete HKCU \"Software\\Team Zimbrel\" \"\"\n"
      "regrevert HKCR \".mp3\" \"Content Type\"\n"
      "rd \"/opt/z b\"\n");
  EXPECT_EQ(expected, writer.Bytes());
  EXPECT_EQ(std::string("\xFF\xFE" "d\0e\0l\0 \0\"\0", 12), writer.Bytes().substr(0, 12));
  EXPECT_EQ(std::string::npos, writer.Bytes().find(std::string("\r\0", 2)));

  // Non-ASCII text goes as its 16-bit units.
  UninstallScriptWriter wide;
  Text name;
  name.AssignA("/opt/\xC3\xA9");  // e acute
  EXPECT_TRUE(wide.Del(name));
  EXPECT_EQ(std::string("\xE9\x00", 2), wide.Bytes().substr(2 + 2 * 10, 2));
}

// An argument that would change the words of its line is not written, nor is anything else of it.
TEST(UninstallScript, TheWriterRefusesQuotesAndControlCharacters) {
  const char* const kBad[] = {"/opt/a\" del \"/etc/passwd", "/opt/a\nb", "/opt/a\tb", "/opt/a\rb", "/opt/\x7F"};
  for (const char* bad : kBad) {
    UninstallScriptWriter writer;
    EXPECT_FALSE(writer.Del(T(bad))) << bad;
    EXPECT_FALSE(writer.Rd(T(bad))) << bad;
    EXPECT_FALSE(writer.Registry(true, T("HKCU"), T(bad), Text())) << bad;
    EXPECT_FALSE(writer.Registry(true, T("HKCU"), T("Software"), T(bad))) << bad;
    EXPECT_EQ(0, writer.CommandCount());
    EXPECT_EQ("\xFF\xFE", writer.Bytes());
  }
  UninstallScriptWriter writer;
  EXPECT_FALSE(writer.Registry(true, T("HKCU \"x"), T("Software"), Text()));
  EXPECT_FALSE(writer.Registry(true, T(""), T("Software"), Text()));
  EXPECT_TRUE(writer.Registry(true, T("HKEY_CURRENT_USER"), T("Software"), Text()));
}

TEST(UninstallScript, TheReaderSplitsWordsAndRefusesWhatTheWriterNeverWrites) {
  struct Case {
    const char* text;
    std::vector<std::string> commands;
  } cases[] = {
      {"del \"/a b\"\nrd \"/a\"\n", {"del /a b", "rd /a"}},
      {"DEL \"/a\" Rd \"/b\"", {"del /a", "rd /b"}},  // commands without regard to case, any separators
      {"del \"/a\"\r\nregdelete HKCU \"S\\k\" \"\"\n", {"del /a", "regdelete HKCU|S\\k|"}},
      {"regrevert HKCR \"k\" \"v\"", {"regrevert HKCR|k|v"}},
      {"noise del \"/a\" more", {"del /a"}},     // other words pass alone
      {"\"del\" \"/a\"", {"del /a"}},            // quotes group a word, they are no part of it
      {"del \"/a\" regdelete HKCU \"k\"", {"del /a"}},  // arguments past the end: the walk ends
      {"del", {}},
      {"", {}},
      {"del \"/a\"b", {"refused: a quote stands inside a word"}},
      {"del /a\"b\"", {"refused: a quote stands inside a word"}},
      {"del \"/a\"\"b\"", {"refused: a quote stands inside a word"}},
      {"del \"/a", {"refused: a quoted word is not closed"}},
      {"del \"/a\nb\"", {"refused: a word holds a control character"}},
      {"del\t/a", {"refused: a word holds a control character"}},  // tabs join words, and are refused
      {"del \"/a\" x\x01y", {"refused: a word holds a control character"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.commands, Commands(c.text)) << c.text;

  EXPECT_EQ(ScriptProblem::kNoMark, ParseUninstallScript(std::string("d\0e\0l\0", 6)).problem);
  EXPECT_EQ(ScriptProblem::kNoMark, ParseUninstallScript("").problem);
  // An odd last byte is no character.
  std::string odd = ScriptBytes("del \"/a\"");
  odd.push_back('x');
  EXPECT_EQ(std::vector<std::string>{"del /a"}, [&] {
    std::vector<std::string> out;
    for (const ScriptCommand& c : ParseUninstallScript(odd).commands) out.push_back(Describe(c));
    return out;
  }());
}

// What the writer writes, the reader reads back as the same commands.
TEST(UninstallScript, WrittenScriptsReadBack) {
  UninstallScriptWriter writer;
  writer.Del(T("/opt/a b/c"));
  writer.Registry(false, T("HKCU"), T("Software\\k"), T("v v"));
  writer.Rd(T("/opt/a b"));
  writer.Registry(true, T("HKCR"), T(".ogg"), Text());
  ParsedScript parsed = ParseUninstallScript(writer.Bytes());
  ASSERT_EQ(ScriptProblem::kNone, parsed.problem);
  std::vector<std::string> read;
  for (const ScriptCommand& c : parsed.commands) read.push_back(Describe(c));
  EXPECT_EQ((std::vector<std::string>{"del /opt/a b/c", "regrevert HKCU|Software\\k|v v", "rd /opt/a b",
                                      "regdelete HKCR|.ogg|"}),
            read);
}
