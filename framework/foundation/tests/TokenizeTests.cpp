/*
 * Checks how Tokenize and its 16-bit counterpart TokenizeW cut a line into words under four
 * ready-made settings: library configuration lines, path segments, key and value lines, and
 * command lines. The 8-bit tables go through Split, which turns the tokens into standard strings
 * that gtest can compare and print. The 16-bit tests read the token array themselves.
 */
#include "framework/foundation/Tokenize.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A length of -1 lets the text run to its terminator. The array starts empty here, so the count
// that Tokenize returns must equal its size, and each call checks that too.
std::vector<std::string> Split(const char* text, const TokenizerConfig& cfg, int length = -1) {
  StringArrayA tokens;
  int n = Tokenize(text, length, cfg, tokens);
  std::vector<std::string> out;
  for (int i = 0; i < tokens.Count(); ++i) out.push_back(tokens[i].Chars());
  EXPECT_EQ(n, static_cast<int>(out.size()));
  return out;
}

using V = std::vector<std::string>;

TEST(Tokenize, LibraryConfigLines) {
  struct Case {
    const char* line;
    V tokens;
  } cases[] = {
      {"factory 50145CDE-CEA8-4041-B07E-337FAF511BFC \"/opt/my libs/x.so\" \"My Name\" # note",
       {"factory", "50145CDE-CEA8-4041-B07E-337FAF511BFC", "/opt/my libs/x.so", "My Name"}},
      {"a ; b", {"a"}},
      {"\"\"", {""}},
      {"   \t  ", {}},
      {"one\ttwo  three\nfour", {"one", "two", "three"}},
      {"x \"quoted # not a comment\" y", {"x", "quoted # not a comment", "y"}},
      {"ab\"cd\"", {"ab\"cd"}},  // a quote inside a token stays, the trailing one is cut
  };
  for (const Case& c : cases) EXPECT_EQ(c.tokens, Split(c.line, TokenizerConfig::ForLibraryConfig)) << c.line;
  EXPECT_EQ(V({"ab"}), Split("abcdef", TokenizerConfig::ForLibraryConfig, 2));
}

TEST(Tokenize, NullTextLeavesArrayAlone) {
  StringArrayA tokens;
  tokens.Append("kept");
  EXPECT_EQ(0, Tokenize(nullptr, -1, TokenizerConfig::ForLibraryConfig, tokens));
  EXPECT_EQ(1, tokens.Count());
}

// The backslash keeps the slash after it from splitting and itself stays in the segment. The
// leading and the doubled slash make no empty segments.
TEST(Tokenize, PathSegmentsEscapeBackslash) {
  EXPECT_EQ(V({"a", "b\\/c", "d"}), Split("/a/b\\/c//d", TokenizerConfig::ForPathSegments));
}

TEST(Tokenize, KeyValueLines) {
  StringArrayW tokens;
  // The equals sign splits only outside quotes, and the closing carriage return ends up in no
  // token.
  int n = TokenizeW(W(u"name = \"value = with equals\"\r"), -1, TokenizerConfigW::ForKeyValueLines, tokens);
  ASSERT_EQ(2, n);
  EXPECT_TRUE(tokens[0].Equals(W(u"name")));
  EXPECT_TRUE(tokens[1].Equals(W(u"value = with equals")));
  n = TokenizeW(W(u"# comment only"), -1, TokenizerConfigW::ForKeyValueLines, tokens);
  EXPECT_EQ(0, n);
}

TEST(Tokenize, CommandLines) {
  struct Case {
    const char16_t* line;
    std::vector<std::u16string> tokens;
  } cases[] = {
      {u"-play \"b c.wav\"", {u"-play", u"b c.wav"}},
      {u"a\tb  c ", {u"a\tb", u"c"}},  // a tab is part of its word; runs of blanks make no empty words
      {u"\"\" x", {u"", u"x"}},
      {u"\"/my music/\"#1 ;x", {u"/my music/\"#1", u";x"}},  // no comments
  };
  for (const Case& c : cases) {
    StringArrayW tokens;
    TokenizeW(W(c.line), static_cast<int>(std::char_traits<char16_t>::length(c.line)),
              TokenizerConfigW::ForCommandLine, tokens);
    std::vector<std::u16string> got;
    for (int i = 0; i < tokens.Count(); ++i)
      got.emplace_back(reinterpret_cast<const char16_t*>(tokens[i].Chars()), size_t(tokens[i].Length()));
    EXPECT_EQ(c.tokens, got);
  }
}

}  // namespace
