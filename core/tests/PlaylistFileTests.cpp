// The playlist files: one table of M3U, PLS and XPL texts to records and
// back (the formats' edge cases, POSIX and older Windows-style paths, and
// files as other programs write them), the path helpers, detection, the
// XPL's errors, a round trip of 1,000 records with every field, a second
// reader (Python's configparser and ElementTree) of what is written here,
// and the loaders through a playlist and by class ID.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/playlistfiles/IPlaylistLoader.h"
#include "core/playlistfiles/PlaylistFileText.h"
#include "core/playlistfiles/PlaylistLoaderBase.h"
#include "core/playlistfiles/PlaylistLoaderManager.h"
#include "core/playlistfiles/PlaylistPaths.h"
#include "core/tests/PlaylistTestSupport.h"
#include "testsupport/core/CoreTestSupport.h"
#include "testsupport/net/PeerProcess.h"
#include "zb_test_paths.h"

namespace {

using namespace playlisttest;

// The tests compare text with text: Describe turns a record into one line that shows just the
// fields flagged as present, so a failure prints the whole difference. Parsed writes a text into
// the test's folder and reads it through the loader that LoaderOf picks, while WriteFile goes the
// other way. Expected texts carry placeholders that Placed fills in, because the folder differs
// between runs. The loaders' output is then checked byte by byte, by reading it again, or by a
// separate Python reader, and the last two tests run the loaders against a PlaylistEngine.
constexpr uint32_t kReadMode = kFileModeRead | kFileModeOpenExisting;
constexpr uint32_t kWriteMode = kFileModeRead | kFileModeWrite | kFileModeCreateAlways;

enum class Format { kM3u, kPls, kXpl };

// Whatever is neither M3U nor PLS falls through to the XPL loader, so a new Format value needs its
// own branch here and in NameOf.
IPlaylistLoader& LoaderOf(Format f) {
  return f == Format::kM3u ? M3uLoader() : f == Format::kPls ? PlsLoader() : XplLoader();
}
// The part before the dot must stay four characters long: DetectionTable skips "list" with
// NameOf(f) + 4 to get the extension.
const char* NameOf(Format f) { return f == Format::kM3u ? "list.m3u" : f == Format::kPls ? "list.pls" : "list.xpl"; }

std::string Number(double v) {
  char text[32];
  // %g keeps six significant digits and drops trailing zeros: 213.0 becomes "213" and 12.5 stays
  // "12.5". A finer difference does not show, so the round-trip test also compares the floats
  // themselves.
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// A record as one line: the URL and each field present.
std::string Describe(const PlaylistItemInfo& r) {
  // The presence flags decide what is shown, not the values. A title that is present but empty
  // appears as " title=", while an absent one leaves no trace.
  std::string s = r.Has(kItemHasUrl) ? Narrow(r.url) : "(no url)";
  if (r.Has(kItemHasTitle)) s += " title=" + Narrow(r.title);
  if (r.Has(kItemHasArtist)) s += " artist=" + Narrow(r.artist);
  if (r.Has(kItemHasDurationType)) s += std::string(" type=") + DurationTypeName(r.GetDurationType());
  if (r.Has(kItemHasDuration)) s += " dur=" + Number(r.duration);
  if (r.Has(kItemHasTokens))
    for (const TStringPair& t : r.tokens) s += " token:" + Narrow(t.name) + "=" + Narrow(t.value);
  if (r.Has(kItemHasScanState)) s += std::string(" scan=") + ScanStateName(r.GetScanState());
  return s;
}

std::vector<std::string> Describe(const PlaylistItemInfoList& records) {
  std::vector<std::string> lines;
  for (const PlaylistItemInfo& r : records) lines.push_back(Describe(r));
  return lines;
}

// UTF-16 (after its mark) as UTF-8, for comparing what the XPL loader wrote.
std::string Utf16ToUtf8(const std::string& bytes) {
  TString<unsigned short> wide;
  // One unit less than the bytes hold, because the byte-order mark is left out. The four bytes FF
  // FE 3C 00 give 4 / 2 - 1 = 1 unit.
  unsigned short* out = wide.GetBuffer(static_cast<int>(bytes.size() / 2) - 1);
  // Starts behind the mark and joins each pair with the low byte first, so 3C 00 becomes 0x003C in
  // out[0]. A single byte left at the end is ignored. The casts to uint8_t stop bytes above 0x7F
  // from spilling into the high half.
  for (size_t i = 2; out && i + 1 < bytes.size(); i += 2)
    out[i / 2 - 1] =
        static_cast<unsigned short>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
  return Narrow(wide);
}

// Each test gets a temporary directory with a "base" folder inside it. The extra level gives paths
// with ".." a parent that still belongs to the test.
class PlaylistFileTest : public coretest::BoundCoreTest {
 protected:
  void SetUp() override {
    BoundCoreTest::SetUp();
    std::filesystem::create_directories(folder);
  }
  // "@" stands for the folder of the test's files, "^" for the one above it.
  std::string Placed(const std::string& text) const {
    std::string out;
    for (char c : text) out += c == '@' ? folder : c == '^' ? files.dir : std::string(1, c);
    return out;
  }
  std::vector<std::string> Placed(const std::vector<std::string>& lines) const {
    std::vector<std::string> out;
    for (const std::string& l : lines) out.push_back(Placed(l));
    return out;
  }
  // Reads path with the loader: its answer, the records in out.
  int ReadFile(IPlaylistLoader& loader, const std::string& path, PlaylistItemInfoList* out) {
    TFile file;
    // EXPECT is used because the ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_TRUE(file.Open(path.c_str(), kReadMode)) << path;
    return loader.Read(&file, out);
  }
  // Returns the loader's answer, which the tests compare with the number of records. The two flags
  // go to the loader unchanged.
  int WriteFile(IPlaylistLoader& loader, const std::string& path, const PlaylistItemInfoList& records, bool extended,
                bool relative) {
    TFile file;
    EXPECT_TRUE(file.Open(path.c_str(), kWriteMode)) << path;
    return loader.Write(&file, records, extended, relative);
  }
  // What the loader of the format reads from text.
  std::vector<std::string> Parsed(Format f, const std::string& text, int* answer = nullptr) {
    // The file stays in the folder after the call, and TextsToRecordsAndBack reads it a second
    // time. Its place also matters: relative entries are resolved against this folder.
    const std::string path = folder + "/" + NameOf(f);
    testsupport::WriteFileBytes(path, text);
    PlaylistItemInfoList records;
    int rc = ReadFile(LoaderOf(f), path, &records);
    // The answer is optional, for callers that want the loader's return value as well as the
    // records.
    if (answer) *answer = rc;
    return Describe(records);
  }

  testsupport::ScopedTempDir files;
  // Initialised from files.dir, so it has to be declared after files.
  const std::string folder = files.dir + "/base";
};

// Plain string functions, tested without the fixture: no file named here needs to exist.
TEST(PlaylistPaths, JoinAndMakeRelative) {
  // In the first row ".." removes "b" and "." is skipped, which leaves /a/c/d.mp3. Surplus ".."
  // steps stop at the root, a leading slash, backslash or drive letter makes the second path
  // absolute, and an ending slash is kept. Results always use forward slashes.
  struct {
    const char* directory;
    const char* relative;
    const char* joined;
  } joins[] = {
      {"/a/b", "../c/./d.mp3", "/a/c/d.mp3"},
      {"/a/b", "..\\c\\.\\d.mp3", "/a/c/d.mp3"},  // written on another system
      {"C:\\a\\b", "..\\c\\.\\d.mp3", "C:/a/c/d.mp3"},
      {"/a/b", "D:\\x.mp3", "D:/x.mp3"},
      {"/a/b", "/x/y.mp3", "/x/y.mp3"},
      {"/a/b", "\\x\\y.mp3", "/x/y.mp3"},
      {"/a/b", "sub/", "/a/b/sub/"},
      {"/a/b", "", "/a/b/"},
      {"/a/b", "../../../x", "/x"},
      {"", "song.mp3", "/song.mp3"},  // a list in the root folder
      {"/a/b", "x//y", "/a/b/x/y"},
  };
  for (const auto& j : joins) EXPECT_EQ(j.joined, Narrow(JoinPath(Wide(j.directory), Wide(j.relative)))) << j.relative;

  // Common folders are matched by whole names: /a/b and /a/bc share only /a, which gives
  // "../bc/x.mp3". Letter case counts, and a path on another drive cannot be made relative, so it
  // is returned in full.
  struct {
    const char* directory;
    const char* path;
    const char* relative;
  } relatives[] = {
      {"/a/b", "/a/b/x.mp3", "x.mp3"},
      {"/a/b", "/a/c/x.mp3", "../c/x.mp3"},
      {"/a/b", "/a/bc/x.mp3", "../bc/x.mp3"},
      {"/a/b", "/x.mp3", "../../x.mp3"},
      {"C:\\a\\b", "C:\\a\\c\\x.mp3", "../c/x.mp3"},
      {"C:\\a\\b", "D:\\x.mp3", "D:/x.mp3"},
      {"/Music", "/music/x.mp3", "../music/x.mp3"},  // two folders on this platform
      {"", "/x.mp3", "x.mp3"},
  };
  // The second check joins the directory with the original absolute path too. That only normalises
  // it, turning "C:\a" into "C:/a" for instance, so both sides can be compared as text.
  for (const auto& r : relatives) {
    const TString<unsigned short> made = MakeRelativePath(Wide(r.directory), Wide(r.path));
    EXPECT_EQ(r.relative, Narrow(made)) << r.path;
    // What is written reads back as the path it was made from.
    EXPECT_EQ(Narrow(JoinPath(Wide(r.directory), Wide(r.path))), Narrow(JoinPath(Wide(r.directory), made))) << r.path;
  }
}

TEST_F(PlaylistFileTest, TextsToRecordsAndBack) {
  // One row goes through both directions: text is read and must give records, and those records,
  // written with the two flags, must give written. The input may be untidy, while written shows
  // the one form that the loader produces.
  struct Case {
    const char* what;
    Format format;
    std::string text;
    // Lines as Describe prints them, with the placeholders of Placed.
    std::vector<std::string> records;
    // Asks the M3U and PLS writers for titles and lengths; without it, those formats list bare
    // locations.
    bool extended;
    bool relative;
    std::string written;  // what the records write back as
  };
  // A length read from M3U or PLS becomes an Estimate, except -1, which becomes type Unknown
  // without a duration and is written as -1 again. "#EXTINF:,T" counts as 0 seconds and comes back
  // as "#EXTINF:0,T". In the PLS rows, CachedInfo=1 or Version=2 alone is enough for titles and
  // lengths to be taken, and a gap in the numbering closes: File1 and File3 are written as file1
  // and file2. In XPL, an entry without a URL element is left out, and a Duration without a
  // Duration_Type is not kept.
  const Case cases[] = {
      {"extended M3U",
       Format::kM3u,
       "#EXTM3U\n#EXTINF:213,Artist - Song\nsong.mp3\n",
       {"file://@/song.mp3 title=Artist - Song type=Estimate dur=213"},
       true,
       true,
       "#EXTM3U\n#EXTINF:213,Artist - Song\nsong.mp3\n"},
      {"without #EXTM3U the information is a comment",
       Format::kM3u,
       "#EXTINF:213,Artist - Song\nsong.mp3\n",
       {"file://@/song.mp3"},
       false,
       true,
       "song.mp3\n"},
      {"only a length; a length without a number",
       Format::kM3u,
       "#EXTM3U\n#EXTINF:99\na.mp3\n#EXTINF:,T\nb.mp3\n",
       {"file://@/a.mp3 type=Estimate dur=99", "file://@/b.mp3 title=T type=Estimate dur=0"},
       true,
       true,
       "#EXTM3U\n#EXTINF:99\na.mp3\n#EXTINF:0,T\nb.mp3\n"},
      {"a stream of unknown length stays -1",
       Format::kM3u,
       "#EXTM3U\n#EXTINF:-1,Radio\nhttp://h:8000/live\n",
       {"http://h:8000/live title=Radio type=Unknown"},
       true,
       true,
       "#EXTM3U\n#EXTINF:-1,Radio\nhttp://h:8000/live\n"},
      {"Windows-style paths of an older list",
       Format::kM3u,
       "sub\\b.mp3\r\n..\\other\\c.mp3\r\nC:\\old\\x.mp3\r\n\\abs\\y.mp3\r\n",
       {"file://@/sub/b.mp3", "file://^/other/c.mp3", "file://C:/old/x.mp3", "file:///abs/y.mp3"},
       false,
       false,
       "@/sub/b.mp3\n^/other/c.mp3\nC:/old/x.mp3\n/abs/y.mp3\n"},
      {"CRLF line ends and a byte-order mark",
       Format::kM3u,
       "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:180,Caf\xC3\xA9 del Mar\r\n  track 01.mp3  \r\n",
       {"file://@/track 01.mp3 title=Caf\xC3\xA9 del Mar type=Estimate dur=180"},
       true,
       true,
       "#EXTM3U\n#EXTINF:180,Caf\xC3\xA9 del Mar\ntrack 01.mp3\n"},
      {"Latin-1 bytes read as their characters",
       Format::kM3u,
       "#EXTM3U\n#EXTINF:60,Bj\xF6rk\n\xE9t\xE9.mp3\n",
       {"file://@/\xC3\xA9t\xC3\xA9.mp3 title=Bj\xC3\xB6rk type=Estimate dur=60"},
       true,
       true,
       "#EXTM3U\n#EXTINF:60,Bj\xC3\xB6rk\n\xC3\xA9t\xC3\xA9.mp3\n"},
      {"blank lines and comments; information before #EXTM3U",
       Format::kM3u,
       "a.mp3\n\n   \n#comment\n#EXTINF:5,ignored\nb.mp3\n#EXTM3U\n#EXTINF:7,c\n\tc.mp3",
       {"file://@/a.mp3", "file://@/b.mp3", "file://@/c.mp3 title=c type=Estimate dur=7"},
       true,
       false,
       "#EXTM3U\n@/a.mp3\n@/b.mp3\n#EXTINF:7,c\n@/c.mp3\n"},

      {"a missing entry is skipped; lengths only with cached information",
       Format::kPls,
       "[playlist]\nNumberOfEntries=3\nFile1=a.mp3\nFile3=http://h/x\nLength1=10\nTitle1=A\n",
       {"file://@/a.mp3", "http://h/x"},
       false,
       true,
       "[Playlist]\r\nNumberOfEntries=2\r\nfile1=a.mp3\r\nfile2=http://h/x\r\n\r\n"},
      {"# and = in titles, keys in other cases, a stream's -1",
       Format::kPls,
       "[Playlist]\r\nnumberofentries=2\r\nFILE1=http://ice/groove\r\nTITLE1=Groove Salad (#1): ambient = chill\r\n"
       "LENGTH1=-1\r\nfile2=b.mp3\r\ntitle2=B\r\nartist2=Art\r\nlength2=213\r\nVERSION=2\r\n",
       {"http://ice/groove title=Groove Salad (#1): ambient = chill type=Unknown",
        "file://@/b.mp3 title=B artist=Art type=Estimate dur=213"},
       true,
       true,
       "[Playlist]\r\nNumberOfEntries=2\r\nCachedInfo=1\r\nVersion=2\r\nfile1=http://ice/groove\r\nlength1=-1\r\n"
       "title1=Groove Salad (#1): ambient = chill\r\nfile2=b.mp3\r\nlength2=213\r\ntitle2=B\r\nartist2=Art\r\n\r\n"},
      {"a byte-order mark; Windows-style relative path",
       Format::kPls,
       "\xEF\xBB\xBF[playlist]\nNumberOfEntries=1\nFile1=..\\up\\c.mp3\nLength1=7\nCachedInfo=1\n",
       {"file://^/up/c.mp3 type=Estimate dur=7"},
       true,
       false,
       "[Playlist]\r\nNumberOfEntries=1\r\nCachedInfo=1\r\nVersion=2\r\nfile1=^/up/c.mp3\r\nlength1=7\r\n\r\n"},
      {"a count far beyond the file is held to it",
       Format::kPls,
       "[playlist]\nNumberOfEntries=2000000000\nFile1=a.mp3\n",
       {"file://@/a.mp3"},
       false,
       true,
       "[Playlist]\r\nNumberOfEntries=1\r\nfile1=a.mp3\r\n\r\n"},

      {"an infinite entry is written as Infinite",
       Format::kXpl,
       "<?xpl version=1.0?>\n<xpl><Entry><URL>http://s</URL><Duration_Type>Infinite</Duration_Type>"
       "<Duration>0</Duration></Entry></xpl>",
       {"http://s type=Infinite dur=0"},
       true,
       false,
       "<?xpl version=1.0?>\r\n<xpl>\r\n\t<Entry>\r\n\t\t<URL>http://s</URL>\r\n\t\t<Duration_Type>Infinite"
       "</Duration_Type>\r\n\t\t<Duration>0</Duration>\r\n\t</Entry>\r\n</xpl>\r\n"},
      {"pretty-printed by an editor, names in other cases",
       Format::kXpl,
       "\xEF\xBB\xBF<?xpl version=\"1.0\" ?>\n<!-- kept by hand -->\n<xpl>\n  <entry>\n    <url>\n      "
       "file://rel/a.mp3\n    </url>\n    <TITLE>  Rock &amp; Roll  </TITLE>\n    <artist>AC/DC</artist>\n"
       "    <duration_type> verified </duration_type>\n    <duration> 12.5 </duration>\n"
       "    <Token Name=\"genre\"> hard rock </Token>\n    <!-- a note -->\n    <Token Name=\"year\">1980</Token>\n"
       "    <scancompletedness>CompleteScan</scancompletedness>\n  </entry>\n"
       "  <Entry><Title>no url</Title></Entry>\n"
       "  <Entry><URL>http://x/&lt;y&gt;</URL><Duration>5</Duration><ScanCompletedness>Unreadable"
       "</ScanCompletedness></Entry>\n</xpl>\n",
       {"file://rel/a.mp3 title=Rock & Roll artist=AC/DC type=Verified dur=12.5 token:genre=hard rock "
        "token:year=1980 scan=CompleteScan",
        "http://x/<y> scan=Unreadable"},
       true,
       false,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int answer = 0;
    // Parsed fills answer while this comparison is evaluated, so answer may only be looked at in
    // the next statement.
    EXPECT_EQ(Placed(c.records), Parsed(c.format, c.text, &answer));
    EXPECT_EQ(static_cast<int>(c.records.size()), answer);
    // Parsed returns descriptions only, so its file is read once more to get records that can be
    // written.
    PlaylistItemInfoList records;
    ReadFile(LoaderOf(c.format), folder + "/" + NameOf(c.format), &records);
    // In the same folder as the input, so relative locations are worked out from the same base.
    const std::string out = folder + "/out" + NameOf(c.format);
    // The flow stops here if the count is wrong, since the checks below would only compare a
    // broken file.
    ASSERT_EQ(records.Count(), WriteFile(LoaderOf(c.format), out, records, c.extended, c.relative));
    const std::string bytes = testsupport::ReadFileBytes(out);
    if (c.format == Format::kXpl) {
      // An empty written means that the exact text is not compared for this row; the re-reading
      // below still applies.
      if (!c.written.empty()) {
        EXPECT_EQ(c.written, Utf16ToUtf8(bytes));
      }
      // Whatever an XPL holds comes back from what it is saved as.
      PlaylistItemInfoList again;
      // Only XPL gets this second reading. M3U and PLS can lose fields when written, for example
      // the titles when extended is off.
      ReadFile(XplLoader(), out, &again);
      EXPECT_EQ(Describe(records), Describe(again));
    } else {
      // Compares raw bytes, so line ends count, and so does a byte-order mark that must not be
      // written.
      EXPECT_EQ(Placed(c.written), bytes);
    }
  }
}

TEST_F(PlaylistFileTest, DetectionTable) {
  // The answer is 1 for a match and 0 for none. M3U accepts even an empty file and a PLS header,
  // while XPL needs "<?xpl" followed by a blank, in any letter case. The 16-bit texts are built
  // with an explicit length, because their zero bytes would otherwise end the string: 2 bytes of
  // mark and 6 characters of 2 bytes make 14. The last row lacks the blank and has 12.
  struct {
    Format format;
    std::string text;
    int answer;
  } cases[] = {
      {Format::kM3u, "", 1},
      {Format::kM3u, "[playlist]\n", 1},
      {Format::kPls, "[playlist]", 1},  // nothing but the header
      {Format::kPls, "; saved\n[PlayList]\nNumberOfEntries=0\n", 1},
      {Format::kPls, "#EXTM3U\nsong.mp3\n", 0},
      {Format::kPls, "[playlis", 0},
      {Format::kXpl, "<?xpl ", 1},
      {Format::kXpl, "  <?XPL version=1.0?><xpl/>", 1},
      {Format::kXpl, "<?xplversion=1.0?>", 0},
      {Format::kXpl, std::string("\xFF\xFE<\0?\0x\0p\0l\0 \0", 14), 1},
      {Format::kXpl, std::string("\xFE\xFF\0<\0?\0X\0P\0L\0 ", 14), 1},
      {Format::kXpl, std::string("\xFF\xFE<\0?\0x\0p\0l\0", 12), 0},
  };
  for (const auto& c : cases) {
    const std::string path = folder + "/detect";
    testsupport::WriteFileBytes(path, c.text);
    TFile file;
    ASSERT_TRUE(file.Open(path.c_str(), kReadMode));
    EXPECT_EQ(c.answer, LoaderOf(c.format).Detect(&file)) << NameOf(c.format) << " " << c.text;
  }
  for (Format f : {Format::kM3u, Format::kPls, Format::kXpl}) {
    IPlaylistLoader& loader = LoaderOf(f);
    PlaylistItemInfoList records;
    // A null file is refused as a bad parameter, while a TFile that was never opened counts as a
    // failed read.
    EXPECT_EQ(kErrInvalidParameter, loader.Read(nullptr, &records));
    EXPECT_EQ(kErrInvalidParameter, loader.Write(nullptr, records, true, true));
    TFile closed;
    EXPECT_EQ(kErrReadFailed, loader.Read(&closed, &records)) << NameOf(f);
    void* none = &loader;
    // These loader objects refuse even their own interface ID. An interface pointer is made
    // through QorClient::CreateInstance, as the last test does.
    EXPECT_EQ(kErrUnknownType, loader.QueryInterface(IID_PlaylistLoader, &none, true, nullptr));
    TArray<PlaylistFilter> filters;
    ASSERT_EQ(kOk, loader.GetFilters(&filters));
    ASSERT_EQ(1, filters.Count());
    // Adding 4 skips "list", so "list.m3u" gives the expected pattern "*.m3u".
    EXPECT_EQ(std::string("*") + (NameOf(f) + 4), Narrow(filters[0].pattern));
  }
}

TEST_F(PlaylistFileTest, XplErrors) {
  // Three kinds of failure are kept apart: a missing or unreadable version or a wrong root element
  // means another file type, a version that is too old has its own code, and broken XML is a
  // failed read. A later version is accepted, and with no entries it answers 0.
  struct {
    const char* what;
    const char* text;
    int answer;
  } cases[] = {
      {"an older version", "<?xpl version=0.9?><xpl/>", kErrUnknownVersion},
      {"no instruction", "<xpl><Entry><URL>a</URL></Entry></xpl>", kErrWrongFileType},
      {"no version", "<?xpl format=1.0?><xpl/>", kErrWrongFileType},
      {"a version that is no number", "<?xpl version=new?><xpl/>", kErrWrongFileType},
      {"no root element", "<?xpl version=1.0?><list/>", kErrWrongFileType},
      {"no XML", "<?xpl version=1.0?><xpl><Entry></xpl>", kErrReadFailed},
      {"a later version", "<?xpl version=2.5?><xpl/>", 0},
  };
  for (const auto& c : cases) {
    // Starts at 1, so that the row expecting 0 passes only if the loader really answered.
    int answer = 1;
    Parsed(Format::kXpl, c.text, &answer);
    EXPECT_EQ(c.answer, answer) << c.what;
  }
}

// Records with every field, and texts that the XML and the lines must carry.
PlaylistItemInfoList EveryField(int n) {
  // Between them these hold markup characters, quotes, outer spaces, a line break, a tab, a
  // carriage return, non-ASCII letters, and the "#" and "=" that mean something in the line
  // formats.
  static const char* const kTexts[] = {"plain",       "Rock & Roll",  "<tag> & \"quotes\" 'too'", "  spaced  ",
                                       "line\nbreak", "tab\tand\rCR", "Caf\xC3\xA9 \xE2\x99\xAB", "#1 = first"};
  PlaylistItemInfoList list;
  // The texts are shifted from field to field, so that within eight records each one appears as
  // title, artist and token value. For i = 5 the title is "tab\tand\rCR 5", the artist "plain",
  // both enum values are 2 and the duration is 6.75.
  for (int i = 0; i < n; ++i) {
    PlaylistItemInfo r;
    const std::string text = kTexts[i % 8];
    r.SetUrl(Wide(i % 3 == 0 ? "http://host/stream?x=" + std::to_string(i) + "&y=<" + text
                             : "file:///music/" + std::to_string(i) + " " + text + ".mp3"));
    r.SetTitle(Wide(text + " " + std::to_string(i)));
    r.SetArtist(Wide(kTexts[(i + 3) % 8]));
    r.SetDurationType(static_cast<DurationType>(1 + i % 4));
    // Multiples of 0.25 of this size are exact in a float, which lets the tests compare durations
    // for equality.
    r.SetDuration(static_cast<float>(i) * 1.25f + 0.5f);
    r.AddToken(Wide("genre"), Wide(kTexts[(i + 1) % 8]));
    r.AddToken(Wide("track"), Wide(std::to_string(i)));
    r.SetScanState(static_cast<ScanState>(1 + i % 4));
    list.Append(r);
  }
  return list;
}

TEST_F(PlaylistFileTest, XplRoundTripOfAThousandRecordsKeepsEveryField) {
  const PlaylistItemInfoList records = EveryField(1000);
  const std::string path = folder + "/saved.xpl";
  // Both flags are off and still all fields must return, so the XPL loader may not make them
  // depend on extended.
  ASSERT_EQ(1000, WriteFile(XplLoader(), path, records, false, false));
  PlaylistItemInfoList back;
  ASSERT_EQ(1000, ReadFile(XplLoader(), path, &back));
  EXPECT_EQ(Describe(records), Describe(back));
  // Describe rounds durations to six digits, so flags and durations are compared directly as well.
  // The mask leaves out flag bits that do not stand for a field.
  for (int i = 0; i < back.Count(); ++i) {
    // The presence bits of every field, exactly.
    ASSERT_EQ(records[i].flags & kItemFieldsMask, back[i].flags & kItemFieldsMask) << i;
    ASSERT_EQ(records[i].duration, back[i].duration) << i;
  }
}

// Python's reading of a file written here: one vector of fields per entry.
std::vector<std::vector<std::string>> PythonReads(const char* kind, const std::string& path, const std::string& log) {
  const std::string python = testsupport::FindProgram("python3");
  EXPECT_FALSE(python.empty());
  // The script's output goes to the log file, which serves both as the result to parse and as the
  // message when the exit code is not 0.
  const int rc =
      testsupport::RunProgram({python, ZB_SOURCE_DIR "/core/tests/data/playlist_reader.py", kind, path}, log);
  EXPECT_EQ(0, rc) << testsupport::ReadFileBytes(log);
  std::vector<std::vector<std::string>> entries;
  std::string output = testsupport::ReadFileBytes(log);
  // The script prints one line per entry, with the fields as hex digits and tabs between them, so
  // that tabs and line breaks inside a field cannot be mistaken for separators. The line "4142",
  // tab, "43" gives the fields "AB" and "C".
  for (size_t start = 0; start < output.size();) {
    size_t end = output.find('\n', start);
    // A last line without a line end still counts. start then moves past the size and ends the
    // loop.
    if (end == std::string::npos) end = output.size();
    // Begins with one empty field, so two tabs in a row yield an empty field between them and
    // later fields keep their positions.
    std::vector<std::string> fields(1);
    for (size_t i = start; i < end; ++i) {
      if (output[i] == '\t') {
        fields.emplace_back();
      } else if (i + 1 < end) {
        // Two digits make one byte. The extra ++i steps over the second one.
        fields.back().push_back(static_cast<char>(std::stoi(output.substr(i, 2), nullptr, 16)));
        ++i;
      }
    }
    entries.push_back(fields);
    start = end + 1;
  }
  return entries;
}

TEST_F(PlaylistFileTest, ASecondReaderReadsWhatIsWrittenHere) {
  const PlaylistItemInfoList records = EveryField(16);
  const std::string pls = folder + "/check.pls", xpl = folder + "/check.xpl";
  // The relative flag is off, which has to agree with the false given to LocationOfUrl when the
  // expected location is built.
  ASSERT_EQ(16, WriteFile(PlsLoader(), pls, records, true, false));
  ASSERT_EQ(16, WriteFile(XplLoader(), xpl, records, true, false));

  // PLS: one line each, so line breaks are spaces and edges are trimmed.
  const std::vector<std::vector<std::string>> fromPls = PythonReads("pls", pls, folder + "/pls.log");
  ASSERT_EQ(16u, fromPls.size());
  for (int i = 0; i < 16; ++i) {
    const PlaylistItemInfo& r = records[i];
    int32_t seconds = 0;
    // Three outcomes: a known length in whole seconds, -1 for an unknown one, and an empty field
    // where the file has no length line.
    const std::string length = WholeSeconds(r, &seconds) ? std::to_string(seconds) : LengthUnknown(r) ? "-1" : "";
    const std::string location = OneLine(LocationOfUrl(r.url, Wide(folder), false)).Chars();
    EXPECT_EQ((std::vector<std::string>{location, OneLine(r.title).Chars(), OneLine(r.artist).Chars(), length}),
              fromPls[i])
        << i;
  }

  // XPL: every text exactly as it stands in the record.
  const std::vector<std::vector<std::string>> fromXpl = PythonReads("xpl", xpl, folder + "/xpl.log");
  ASSERT_EQ(16u, fromXpl.size());
  for (int i = 0; i < 16; ++i) {
    const PlaylistItemInfo& r = records[i];
    // URL, title, artist, duration type, duration and scan state come first, and tokens follow.
    // The check comes before the indexing below.
    ASSERT_LE(6u, fromXpl[i].size());
    // The decimal text may differ from how C++ would print the number, so it is compared as a
    // float. The text itself is then copied into expected, and the comparison of the whole vector
    // covers the other fields.
    EXPECT_EQ(r.duration, std::stof(fromXpl[i][4])) << i;  // the number as Python reads it
    std::vector<std::string> expected = {Narrow(r.url),    Narrow(r.title),
                                         Narrow(r.artist), DurationTypeName(r.GetDurationType()),
                                         fromXpl[i][4],    ScanStateName(r.GetScanState())};
    // Tokens follow as name and value in turn, in the order of the record.
    for (const TStringPair& t : r.tokens) {
      expected.push_back(Narrow(t.name));
      expected.push_back(Narrow(t.value));
    }
    EXPECT_EQ(expected, fromXpl[i]) << i;
  }
}

// An entry a playlist refuses (an XPL "URL" left empty, or blank, which
// reads as empty) is skipped and counted on the console; the file's other
// entries are added, whether the file fills a playlist or is added to one.
TEST_F(PlaylistFileTest, EntriesWithoutAUrlAreSkippedAndTheRestAdded) {
  const std::string path = folder + "/saved.xpl";
  testsupport::WriteFileBytes(path,
                              "<?xpl version=1.0?>\n<xpl>\n"
                              "<Entry><URL>file:///a.mp3</URL><Title>A</Title></Entry>\n"
                              "<Entry><URL></URL><Title>no location</Title></Entry>\n"
                              "<Entry><URL>   </URL></Entry>\n"
                              "<Entry><URL>http://radio/b</URL></Entry>\n</xpl>\n");
  // The empty URL and the blank one are reported together in a single line with their count.
  const std::string warning = "Warning: 2 entries of the playlist \"" + path + "\" have no URL and were skipped.";
  // The answers differ by route: ReadIntoPlaylist reports kOk, while AddPath returns the number of
  // entries added, here 2.
  struct {
    const char* how;
    std::function<int(PlaylistEngine*)> add;
    int answer;
  } ways[] = {
      {"read into a playlist",
       [&](PlaylistEngine* p) {
         TFile file;
         EXPECT_TRUE(file.Open(path.c_str(), kReadMode));
         return XplLoader().ReadIntoPlaylist(&file, p);
       },
       kOk},
      {"added by its path", [&](PlaylistEngine* p) { return LoaderManager().AddPath(p, Wide(path).Chars(), nullptr); },
       2},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    // A new playlist for each way, so that the second does not start with the entries of the
    // first.
    PlaylistEngine* p = NewPlaylist();
    // Created after the playlist, so it captures the output of the adding and not of the set-up.
    coretest::ConsoleCapture console;
    EXPECT_EQ(way.answer, way.add(p));
    PlaylistItemInfoList now;
    // The list is fetched first and then passed to GetUIDInfos, before Describe reads its fields.
    ASSERT_EQ(kOk, p->GetCurrentInfoList(&now, nullptr));
    ASSERT_EQ(kOk, p->GetUIDInfos(&now));
    EXPECT_EQ((std::vector<std::string>{"file:///a.mp3 title=A", "http://radio/b"}), Describe(now));
    // The whole list of lines is compared, so a second warning or any other output fails the test
    // as well.
    EXPECT_EQ((std::vector<std::pair<int, std::string>>{{6, warning}}), console.Lines());
    p->Release();
  }
}

TEST_F(PlaylistFileTest, LoadersFillAndWritePlaylistsAndAreFoundByClassId) {
  PlaylistEngine* p = NewPlaylist();
  ASSERT_EQ(kOk, p->AddItems(Numbered(3), kAfterLast, nullptr));
  BatchRecorder recorder;
  const std::string path = folder + "/playlist.m3u";
  {
    // The inner scope destroys the TFile before the test reads or overwrites the same path.
    TFile file;
    ASSERT_TRUE(file.Open(path.c_str(), kWriteMode));
    EXPECT_EQ(3, M3uLoader().WriteFromPlaylist(&file, p, false, false));
  }
  // With extended and relative off, only bare absolute paths are written, without the #EXTM3U
  // header.
  EXPECT_EQ("/song0.mp3\n/song1.mp3\n/song2.mp3\n", testsupport::ReadFileBytes(path));
  testsupport::WriteFileBytes(path, "x.mp3\ny.mp3\n");
  // Attached after the first three items were added, so that the recorder sees only the
  // replacement below.
  ASSERT_EQ(kOk, p->SetListener(&recorder, true, true));
  {
    TFile file;
    ASSERT_TRUE(file.Open(path.c_str(), kReadMode));
    EXPECT_EQ(kOk, M3uLoader().ReadIntoPlaylist(&file, p));
  }
  PlaylistItemInfoList now;
  ASSERT_EQ(kOk, p->GetCurrentInfoList(&now, nullptr));
  ASSERT_EQ(kOk, p->GetUIDInfos(&now));
  EXPECT_EQ(Placed(std::vector<std::string>{"file://@/x.mp3", "file://@/y.mp3"}), Describe(now));
  // The swap is one change for the listeners.
  const auto batches = recorder.WaitFor(1);
  ASSERT_EQ(1u, batches.size());
  // The removal comes first and one further notice follows in the same batch, so a listener is not
  // told of an empty playlist separately.
  ASSERT_EQ(2u, batches[0].size());
  EXPECT_EQ("AllItemsRemoved", batches[0][0]);
  // The recorder is a local object, so it is taken off again before the playlist is released.
  ASSERT_EQ(kOk, p->SetListener(&recorder, false, false));
  p->Release();

  // The library's XPL loader, by class ID as the user interface makes it.
  void* made = nullptr;
  ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_XplPlaylistLoader, IID_PlaylistLoader, &made, nullptr));
  // Saved before the next call, which passes the same made variable for a request that has to
  // fail.
  IPlaylistLoader* xpl = static_cast<IPlaylistLoader*>(made);
  // The class exists but does not offer the playlist interface, so the interface ID is refused.
  EXPECT_EQ(kErrUnknownType, QorClient::CreateInstance(CLSID_XplPlaylistLoader, IID_Playlist, &made, nullptr));
  const std::string saved = folder + "/Zimbrel.xpl";
  ASSERT_EQ(3, WriteFile(*xpl, saved, EveryField(3), false, false));
  PlaylistItemInfoList back;
  ASSERT_EQ(3, ReadFile(*xpl, saved, &back));
  EXPECT_EQ(Describe(EveryField(3)), Describe(back));
  // Gives back the reference obtained from CreateInstance. The shared loaders used in the other
  // tests are not released by their callers.
  xpl->Release();
}

}  // namespace
