// URLs: their parts, the texts refused before anything is sent, unescaping, the Referer form; and the
// header lists every request and response keeps.
#include <gtest/gtest.h>

#include <string>

#include "stream/NetHeaderList.h"
#include "stream/NetUrl.h"

namespace {

// Copies by length and not up to the first NUL, so a text that contains a NUL, as "%00" unescapes
// to, is compared in full.
std::string S(const TString<char>& s) { return std::string(s.Chars(), static_cast<size_t>(s.Length())); }

}  // namespace

TEST(NetUrl, Parts) {
  struct Case {
    const char* text;
    const char* scheme;
    const char* user;      // null: no user information
    const char* password;  // null: no password
    const char* host;
    int32_t port;
    const char* path;
  };
  // The authority runs up to the first '/', and its first '@' ends the user information: "u:p@a@b"
  // gives user u, password p and host a@b. In "a?q=x@b" a '?' comes before the '@', so there is no
  // user and the whole text is the host. kNoPort means that no colon follows the host, and
  // kBadPort that what follows it is empty, not a number, or outside 1 to 65535. Scheme and host
  // keep their case, and blanks around the URL are dropped.
  const Case cases[] = {
      {"http://example.org/a/b.mp3", "http", nullptr, nullptr, "example.org", kNoPort, "a/b.mp3"},
      {"HTTP://Host:8080/x/y", "HTTP", nullptr, nullptr, "Host", 8080, "x/y"},
      {"  http://h/p\t", "http", nullptr, nullptr, "h", kNoPort, "p"},
      {"http://h", "http", nullptr, nullptr, "h", kNoPort, ""},
      {"http://h/", "http", nullptr, nullptr, "h", kNoPort, ""},
      {"ftp://user:pw@h:21/dir/f", "ftp", "user", "pw", "h", 21, "dir/f"},
      {"ftp://user@h/f", "ftp", "user", nullptr, "h", kNoPort, "f"},
      {"http://:pw@h/f", "http", "", "pw", "h", kNoPort, "f"},
      // User information comes from the authority only: an '@' in the path keeps the host.
      {"http://a/x@b/y", "http", nullptr, nullptr, "a", kNoPort, "x@b/y"},
      {"http://a?q=x@b/y", "http", nullptr, nullptr, "a?q=x@b", kNoPort, "y"},
      {"http://u:p@a@b/c", "http", "u", "p", "a@b", kNoPort, "c"},
      {"raw://h:4000", "raw", nullptr, nullptr, "h", 4000, ""},
      {"http://h:0/", "http", nullptr, nullptr, "h", kBadPort, ""},
      {"http://h:65536/", "http", nullptr, nullptr, "h", kBadPort, ""},
      {"http://h:65535/", "http", nullptr, nullptr, "h", 65535, ""},
      {"http://h:80x/", "http", nullptr, nullptr, "h", kBadPort, ""},
      {"http://h:/p", "http", nullptr, nullptr, "h", kBadPort, "p"},
      {"nocolon", "nocolon", nullptr, nullptr, "", kNoPort, ""},
      {"x:", "x", nullptr, nullptr, "", kNoPort, ""},
      {"", "", nullptr, nullptr, "", kNoPort, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    NetUrl url = ParseUrl(c.text);
    EXPECT_EQ(S(url.scheme), c.scheme);
    EXPECT_EQ(url.hasUser, c.user != nullptr);
    EXPECT_EQ(S(url.user), c.user ? c.user : "");
    EXPECT_EQ(url.hasPassword, c.password != nullptr);
    EXPECT_EQ(S(url.password), c.password ? c.password : "");
    EXPECT_EQ(S(url.host), c.host);
    EXPECT_EQ(url.port, c.port);
    EXPECT_EQ(S(url.path), c.path);
  }
}

TEST(NetUrl, SchemesCompareWithoutCase) {
  EXPECT_TRUE(SchemeIs(ParseUrl("XcSt://h/"), "xcst"));
  // The whole name has to match; "http" being the beginning of "https" is not enough.
  EXPECT_FALSE(SchemeIs(ParseUrl("https://h/"), "http"));
}

TEST(NetUrl, TextThatCouldAddRequestLinesIsRefused) {
  struct Case {
    const char* text;
    bool clean;
  };
  // Blanks, control characters and 0x7F are refused anywhere inside the URL, in the host as well
  // as in the path. An escaped blank such as %20 passes, as only the written characters count
  // here.
  const Case cases[] = {
      {"http://h/a%20b?c=d", true},
      {"  http://h/p  ", true},  // blanks around the URL are dropped, not refused
      {"http://h/a b", false},
      {"http://h/a\r\nX-Injected: 1", false},
      {"http://h/a\nb", false},
      {"http://h/a\tb", false},
      {"http://h/a\x7F", false},
      {"http://h\x01/", false},
      {"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsCleanUrl(c.text), c.clean);
  }
  // A null pointer is refused, although the empty text in the table is accepted.
  EXPECT_FALSE(IsCleanUrl(nullptr));
  // Command text follows a looser rule than a URL: a blank is allowed, since file names contain
  // them, but CR, LF and NUL are not.
  EXPECT_TRUE(IsCleanCommandText("dir/file name.mp3", 17));
  EXPECT_FALSE(IsCleanCommandText("a\rb", 3));
  EXPECT_FALSE(IsCleanCommandText("a\nb", 3));
  // The length is passed in, so the check goes on past the NUL that would end a C string; stopping
  // there would let this text through as "a".
  EXPECT_FALSE(IsCleanCommandText("a\0b", 3));
}

TEST(NetUrl, Unescaping) {
  struct Case {
    const char* text;
    // A std::string and not a char pointer, because one expected result is a single NUL byte,
    // which needs an explicit length.
    std::string plain;
  };
  // Hexadecimal digits count in either case, so %4a and %4A both give J. A plus becomes a blank
  // and a doubled percent sign a single one. An escape that is cut short or has other characters
  // in it stays as written: "%zz%4" comes back unchanged.
  const Case cases[] = {
      {"a%20b", "a b"},   {"a+b", "a b"}, {"100%%", "100%"},      {"%41%4a%4A", "AJJ"},
      {"%zz%4", "%zz%4"}, {"%", "%"},     {"x%0D%0Ay", "x\r\ny"}, {"%00", std::string(1, '\0')},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TString<char> plain = UnescapeUrl(c.text);
    EXPECT_EQ(S(plain), c.plain);
  }
  // What unescapes to a line end or a NUL is what the FTP open refuses.
  TString<char> injected = UnescapeUrl("f%0D%0AUSER%20x");
  // The text is now "f", CR, LF, "USER x". The check has to run on this unescaped form, as the
  // escaped one contains neither CR nor LF.
  EXPECT_FALSE(IsCleanCommandText(injected.Chars(), injected.Length()));
}

TEST(NetUrl, RefererDropsUserInformation) {
  struct Case {
    const char* url;
    const char* referer;
  };
  const Case cases[] = {
      {"http://user:pw@h/p", "http://h/p"},
      {"http://h/p", "http://h/p"},
      {"http://h/x@y", "http://h/x@y"},
      {"nothing", "nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(S(WithoutUserInfo(c.url)), c.referer);
  }
}

// References against a base, as a redirect's Location is resolved: absolute ones stay as they are,
// the others take what they lack from the base; dot segments go, never above the root; the base's
// user information stays behind.
TEST(NetUrl, ReferencesResolveAgainstTheirBase) {
  struct Case {
    const char* base;
    const char* reference;
    const char* resolved;
  };
  // The base has the directory a/b/, the last segment c and the query q, so a row shows which of
  // these its reference replaced. A plain name replaces c and q, "?y" only q, and "#s" neither.
  const char* b = "http://u:p@h:8000/a/b/c?q";
  const Case cases[] = {
      {b, "g", "http://h:8000/a/b/g"},
      {b, "./g", "http://h:8000/a/b/g"},
      {b, "g/", "http://h:8000/a/b/g/"},
      {b, "/g", "http://h:8000/g"},
      {b, "//g2/x", "http://g2/x"},
      {b, "?y", "http://h:8000/a/b/c?y"},
      {b, "g?y#s", "http://h:8000/a/b/g?y#s"},
      {b, "#s", "http://h:8000/a/b/c?q#s"},
      {b, "", "http://h:8000/a/b/c?q"},
      {b, ".", "http://h:8000/a/b/"},
      {b, "./", "http://h:8000/a/b/"},
      {b, "..", "http://h:8000/a/"},
      {b, "../g", "http://h:8000/a/g"},
      {b, "../..", "http://h:8000/"},
      {b, "../../../g", "http://h:8000/g"},
      {b, "/./g/.", "http://h:8000/g/"},
      {b, "g/../h/./i", "http://h:8000/a/b/h/i"},
      {b, "..g/g..", "http://h:8000/a/b/..g/g.."},
      {b, "../x?a/../b", "http://h:8000/a/x?a/../b"},
      {b, "  g  ", "http://h:8000/a/b/g"},
      {b, "HTTP://other/x", "HTTP://other/x"},
      {b, "xcst://other:9/", "xcst://other:9/"},
      {b, "ftp:g", "ftp:g"},
      {b, "g:h", "g:h"},
      {b, "a/b:c", "http://h:8000/a/b/a/b:c"},
      {"xcst://radio", "live", "xcst://radio/live"},
      {"http://h/", "../x", "http://h/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.reference);
    EXPECT_EQ(S(ResolveReference(ParseUrl(c.base), c.reference)), c.resolved);
  }
}

TEST(NetHeaderList, LookupSetAppendRemoveAndRender) {
  NetHeaderList list;
  // Looking up a name in an empty list answers null, the same as for a name that is absent.
  EXPECT_EQ(list.Find("a"), nullptr);
  EXPECT_EQ(list.Append("Content-Type", "audio/mpeg"), 0);
  // Append does not look for an existing name, so the list can hold the same header twice; Set,
  // further down, is the call that replaces.
  EXPECT_EQ(list.Append("X-Twice", "1"), 0);
  EXPECT_EQ(list.Append("x-twice", "2"), 0);
  EXPECT_STREQ(list.Find("content-type"), "audio/mpeg");
  EXPECT_STREQ(list.Find("X-TWICE"), "1");  // the first of a repeated name

  EXPECT_EQ(list.Set("CONTENT-TYPE", "text/plain"), 0);  // replaces, keeps the position and the name
  EXPECT_EQ(list.Set("Referer", "http://h/"), 0);        // appends
  // Three entries were appended; the first Set replaced one of them and the second added Referer,
  // which makes four.
  ASSERT_EQ(list.Count(), 4);
  EXPECT_STREQ(list.Name(0), "Content-Type");
  EXPECT_STREQ(list.Value(0), "text/plain");
  // Positions outside 0 to Count() - 1 answer null on both sides of the range: 4 is one past the
  // end, and -1 lies before the start.
  EXPECT_EQ(list.Name(4), nullptr);
  EXPECT_EQ(list.Value(-1), nullptr);

  TString<char> text;
  ASSERT_EQ(list.Render(&text), 0);
  // One line per entry in list order, each ended by a bare LF, with names spelled as they were
  // first added.
  EXPECT_EQ(S(text), "Content-Type: text/plain\nX-Twice: 1\nx-twice: 2\nReferer: http://h/\n");

  // Remove ignores case, takes out every entry of that name and answers how many went: both
  // spellings of X-Twice here, 0 for a name that is not there.
  EXPECT_EQ(list.Remove("x-TWICE"), 2);
  EXPECT_EQ(list.Remove("absent"), 0);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_LT(list.Append(nullptr, "v"), 0);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}
