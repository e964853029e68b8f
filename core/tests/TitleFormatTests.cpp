// The title-format templates: syntax and truth rule, every variable of the
// title set for each kind of entry, the time set's words, widths and flags,
// the info set's forms, the track width, and the player helper the core's
// class object hands out.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/mediacore/IMediaCore.h"
#include "core/titleformat/IPlayerHelper.h"
#include "core/titleformat/TitleFormat.h"
#include "framework/IQorFactory.h"
#include "testsupport/core/CoreTestSupport.h"
#include "testsupport/core/StubPlayer.h"

namespace {

using Text = TString<unsigned short>;

// Only the C string reaches AssignA, so a zero character inside the std::string would end the text
// early.
Text W(const std::string& utf8) {
  Text t;
  t.AssignA(utf8.c_str());
  return t;
}

// Shows a code unit outside ASCII as its decimal number, so a failed comparison stays readable and
// the class characters can be written in expected strings: 0xE002 becomes "<U+57346>".
std::string A(const Text& t) {
  std::string s;
  for (int i = 0; i < t.Length(); ++i) {
    unsigned short c = t[i];
    if (c < 0x80)
      s += static_cast<char>(c);
    else
      s += "<U+" + std::to_string(c) + ">";
  }
  return s;
}

// A resolver over a list of name=value pairs, so that the syntax is tested on
// its own.
struct Vars {
  std::vector<std::pair<std::string, std::string>> values;
};
// Compares names exactly, case included, and the first pair of a name wins. An unknown name clears
// the output, which is what makes "%(unknown)" expand to nothing.
void ResolveVars(const void* record, const Text& name, Text* out) {
  for (const auto& v : static_cast<const Vars*>(record)->values)
    if (v.first == A(name)) {
      *out = W(v.second);
      return;
    }
  *out = Text();
}
constexpr TitleFormat::VariableSet kVarSet{&ResolveVars};

// Expands, answering "<invalid>" for a template the expander refuses.
std::string ExpandText(const std::string& templ, const TitleFormat::VariableSet& set, const void* record) {
  // The output starts with text in it, so that a refusal which leaves old text behind shows up as
  // "<invalid, not empty>" and fails the comparison.
  Text out = W("untouched");
  if (!TitleFormat::Expand(W(templ), set, record, &out)) return out.IsEmpty() ? "<invalid>" : "<invalid, not empty>";
  return A(out);
}

// Runs the expander on a small resolver of its own, so a failure here points at the syntax and not
// at a variable set. The record pairs true values ("abc", "1") with false ones ("", "0"), and one
// name holds a "%" to show that everything up to ")" belongs to the name.
TEST(TitleFormatTest, SyntaxTable) {
  Vars vars{{{"t", "abc"}, {"one", "1"}, {"f", ""}, {"zero", "0"}, {"title", "T"}, {"02%Minutes", "m"}}};
  struct Case {
    const char* templ;
    const char* expected;
  } cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"%(t)", "abc"},
      {"%(02%Minutes)", "m"},  // the name is taken verbatim
      {"%(unknown)", ""},
      {"%?(t){yes}{no}", "yes"},
      {"%?(f){yes}{no}", "no"},
      {"% ?(t){yes}", "<invalid>"},  // "?" follows "%" directly
      {"%? \t(t) \t{yes}", "yes"},
      {"%  (title)", "T"},
      {"%?(t){a} {b}", "a {b}"},  // no else part: the blank ends it
      {"%?(f){a} {b}", " {b}"},
      {"%?(f){a}", ""},
      {"%?(zero){%?(t){X}{Y}}{Z}", "Z"},  // unselected outer part: the inner one produces nothing
      {"%?(t){%?(f){X}{Y}}{Z}", "Y"},
      {"%?(t){%?(t){%?(f){1}{2}}{3}}{4}", "2"},
      {"%{%(title)%}", "{T}"},
      {"%?(f){%{}{%}}", "}"},
      {"a\tb\t", "ab"},
      {"%?(t){\tx\t}", "x"},
      {"}", "}"},
      {"{x}", "{x}"},
      {"%?(t){a}b}", "ab}"},
      {"100%", "<invalid>"},
      {"%%", "<invalid>"},
      {"%x", "<invalid>"},
      {"%(t", "<invalid>"},
      {"%?(x)X", "<invalid>"},
      {"%?(x){a", "<invalid>"},
      {"%?(x){a}{b", "<invalid>"},
      {"%?(f){%%}{ok}", "<invalid>"},  // unselected parts are checked too
      {"%?(t){ok}{%(x}", "<invalid>"},
  };
  // Two rows worth tracing: in "%?(t){a} {b}" the blank after "}" closes the conditional, so "
  // {b}" is copied as plain text. In "%?(f){%{}{%}}" the escaped "{" lies in the unselected part
  // and vanishes, "}{" opens the else part, and "%}" there gives the one "}" of the result.
  for (const Case& c : cases) EXPECT_EQ(c.expected, ExpandText(c.templ, kVarSet, &vars)) << "template " << c.templ;
}

// The value counts by the number at its start: "3 Ways" reads as 3 and is true, "0 Degrees" reads
// as 0 and is false. A text that starts with no number, such as "abc" or "x0", is true, and only
// the empty text is false without a number. "0x" still reads as a plain 0.
TEST(TitleFormatTest, TruthRule) {
  struct Case {
    const char* value;
    bool truth;
  } cases[] = {{"abc", true},  {"1", true},          {"3 Ways", true}, {"x0", true},  {"-1", true},
               {"0xA", true},  {"", false},          {"0", false},     {"00", false}, {" 0", false},
               {"0x0", false}, {"0 Degrees", false}, {"-0", false},    {"0x", false}, {"+0", false}};
  for (const Case& c : cases) EXPECT_EQ(c.truth, TitleFormat::IsTrue(W(c.value))) << "value \"" << c.value << "\"";
}

PlayerStatus NoEntry() { return PlayerStatus(); }
// Carries a title, an artist and an http URL on purpose: the reserved UID has to win over all
// three, so "ignored" must not appear in an answer and the entry must not count as a stream.
PlayerStatus Inserted() {
  PlayerStatus s;
  s.uid = kInsertedAudio;
  s.state = kChainPlaying;
  s.info.SetTitle(W("ignored"));
  s.info.SetArtist(W("ignored"));
  s.info.SetUrl(W("http://host/x.mp3"));
  return s;
}
// The scheme is in capitals to test that case is ignored. No title, artist or duration is set, so
// those variables take their fallback forms. The count of 150 makes "index" three digits wide, and
// 3725.9 seconds must be cut, not rounded, to 1:02:05.
PlayerStatus Stream() {
  PlayerStatus s;
  s.uid = 7;
  s.state = kChainPlaying;
  s.info.SetUrl(W("HTTP://radio.example/live"));
  s.info.AddToken(W("Genre"), W("Jazz"));
  s.count = 150;
  s.index = 7;
  s.streamTime = 3725.9;
  return s;
}
// The URL mixes both separators, so the file name must start after the later one, the backslash.
// The time 59.99 checks cutting again: it has to show as 00:59, not 01:00.
PlayerStatus File() {
  PlayerStatus s;
  s.uid = 9;
  s.state = kChainPaused;
  s.info.SetUrl(W("file:///music/sub\\A - T.mp3"));
  s.info.SetTitle(W("T"));
  s.info.SetArtist(W("A"));
  s.info.SetDuration(65.5f);
  s.info.uid = 9;
  s.count = 5;
  s.index = 3;
  s.streamTime = 59.99;
  return s;
}

// Expands each variable against four records: no entry, inserted audio, a stream and a paused
// file. Where a name appears in two spellings, the first letter selects the form, as with "time"
// (00:59) and "Time" (59s).
TEST(TitleFormatTest, TitleSetForEachKindOfEntry) {
  PlayerStatus none = NoEntry(), inserted = Inserted(), stream = Stream(), file = File();
  struct Case {
    const char* name;
    const char* none;
    const char* inserted;
    const char* stream;
    const char* file;
  } cases[] = {
      {"Method", "Stopped", "Playing", "Streaming", "Playing"},
      {"method", "Stopped", "playing", "streaming", "playing"},
      {"streaming", "", "", "true", ""},
      {"filename", "no file", "no file", "live", "A - T.mp3"},
      {"path", "no file", "inserted audio", "HTTP://radio.example/live", "/music/sub\\A - T.mp3"},
      {"name", "no name", "inserted audio", "HTTP://radio.example/live", "A - T.mp3"},
      {"url", "no url", "no url", "HTTP://radio.example/live", "file:///music/sub\\A - T.mp3"},
      {"artist", "no artist", "", "", "A"},
      {"title", "no title", "inserted audio", "", "T"},
      {"time", "<stopped>", "00:00", "1:02:05", "00:59"},
      {"Time", "<stopped>", "00s", "1h02m05s", "59s"},
      {"length", "00:00", "00:00", "unknown", "01:05"},
      {"Length", "00s", "00s", "unknown", "1m05s"},
      {"index", "0", "0", "007", "3"},
      {"Index", "0", "0", "7", "3"},
      {"number", "0", "0", "150", "5"},
      {"state", "stopped", "playing", "playing", "paused"},
      {"State", "Stopped", "Playing", "Playing", "Paused"},
      {"genre", "", "", "Jazz", ""},  // tokens, without regard to case
      {"nothing", "", "", "", ""},
  };
  // The variable name is printed with each failure, since four expectations share one row.
  for (const Case& c : cases) {
    std::string t = std::string("%(") + c.name + ")";
    EXPECT_EQ(c.none, ExpandText(t, TitleFormat::kTitleSet, &none)) << c.name;
    EXPECT_EQ(c.inserted, ExpandText(t, TitleFormat::kTitleSet, &inserted)) << c.name;
    EXPECT_EQ(c.stream, ExpandText(t, TitleFormat::kTitleSet, &stream)) << c.name;
    EXPECT_EQ(c.file, ExpandText(t, TitleFormat::kTitleSet, &file)) << c.name;
  }
  // Past one minute the two forms differ in padding: the colon form keeps two digits for minutes,
  // the unit form writes them bare.
  file.streamTime = 61;
  EXPECT_EQ("01:01 1m01s", ExpandText("%(time) %(Time)", TitleFormat::kTitleSet, &file));
  // A count above 999 selects four digits, so index 12 becomes "0012".
  PlayerStatus big = file;
  big.count = 1000;
  big.index = 12;
  EXPECT_EQ("0012", ExpandText("%(index)", TitleFormat::kTitleSet, &big));

  // A play time or duration is whatever a file or stream holds: past 2^63
  // seconds it is infinite, no number at all is unknown, below 0 it is 0.
  const struct {
    // The fifth row holds the largest double and the largest float below 2^63, which must still be
    // written out as hours, minutes and seconds. The row before it holds 2^63 itself, the first
    // value that is "infinite". The float 3e38 is finite but far above that bound.
    double time;
    float duration;
    const char* expected;  // time, Time, length, Length
  } extremes[] = {
      {std::nan(""), std::nanf(""), "unknown unknown unknown unknown"},
      {1e300, HUGE_VALF, "infinite infinite infinite infinite"},
      {HUGE_VAL, 3e38f, "infinite infinite infinite infinite"},
      {9223372036854775808.0, 9223372036854775808.0f, "infinite infinite infinite infinite"},
      {9223372036854774784.0, 9223371487098961920.0f, "2562047788015215:13:04 2562047788015215h13m04s "
                                                       "2562047635305267:12:00 2562047635305267h12m00s"},
      {-1e300, -HUGE_VALF, "00:00 00s 00:00 00s"},
  };
  for (const auto& e : extremes) {
    PlayerStatus s = File();
    s.streamTime = e.time;
    s.info.SetDuration(e.duration);
    EXPECT_EQ(e.expected, ExpandText("%(time) %(Time) %(length) %(Length)", TitleFormat::kTitleSet, &s)) << e.time;
  }

  // The tabs and the nested conditional follow the shape of a real title line. A stream without a
  // title falls through to its name, which is the whole URL. Without an entry, "no title" and "no
  // artist" are non-empty words and so count as true, which selects the form with both.
  const std::string title = "%(Method): %?(title){\t%?(artist){%(artist) / %(title)}{%(title)}\t}{%(name)}";
  EXPECT_EQ("Playing: A / T", ExpandText(title, TitleFormat::kTitleSet, &file));
  EXPECT_EQ("Stopped: no artist / no title", ExpandText(title, TitleFormat::kTitleSet, &none));
  EXPECT_EQ("Streaming: HTTP://radio.example/live", ExpandText(title, TitleFormat::kTitleSet, &stream));
  PlayerStatus onlyTitle = File();
  // Only the flag is cleared and the artist text stays in the record, so the result "Playing: T"
  // proves that the flag decides.
  onlyTitle.info.flags &= ~static_cast<uint32_t>(kItemHasArtist);
  EXPECT_EQ("Playing: T", ExpandText(title, TitleFormat::kTitleSet, &onlyTitle));
}

// One record is reused and only its seconds change from row to row. In "%(02%Minutes)" the "02" is
// the width, the "%" limits the value to its place within the hour, and the rest is the word: 3725
// seconds are 62 minutes, and 62 modulo 60 prints as "02".
TEST(TitleFormatTest, TimeSetWordsWidthsAndFlags) {
  TimeInfo t{3725.5, kTimeClassElapsed, 2};
  struct Case {
    const char* templ;
    double seconds;
    const char* expected;
  } cases[] = {
      {"%(02Hours):%(02%Minutes):%(02%Seconds).%(02Milli)", 3725.5, "01:02:05.50"},
      {"%(Minutes)", 3725.5, "62"},
      {"%(%02Minutes)", 3725.5, ""},  // the word read is "02Minutes"
      {"%(2Hours)|%(Hours)|%(0Hours)", 3725.5, " 1|1|1"},
      {"%(03Milli) %(1Milli)", 3725.5, "500 5"},
      {"%(%Seconds) %(Seconds)", 3725.5, "5 3725"},
      {"%(%Hours) %(Hours)", 26 * 3600.0, "2 26"},
      {"%(Days) %(%Days)", 2 * 86400 + 3725.0, "2 2"},
      // divide by ten while greater than 10^width
      {"%(02Hours)", 100 * 3600.0, "100"},
      {"%(02Hours)", 101 * 3600.0, "10"},
      {"%(1Seconds)", 12345.0, "1"},
      {"%(02Seconds)", 99.0, "99"},
      {"%?(MultipleDays){s}", 0.0, "s"},
      {"%?(MultipleDays){s}", 86400.0, ""},
      {"%?(MultipleDays){s}", 2 * 86400.0, "s"},
      {"%(MultipleHours)%(MultipleMinutes)%(MultipleSeconds)", 3661.0, "011"},
      {"%(Multiple%Minutes)", 61.0, ""},  // the within flag stands before the word
      {"%(%MultipleMinutes)%(%MultipleSeconds)", 61.0, "00"},
      {"%(PlayTime)%(TimeRemaining)%(TotalTime)%(Estimate)%(Infinite)%(Known)", 0.0, "100001"},
      {"%(nonsense)", 5.0, ""},
      // Seconds that no 32-bit count holds are limited to it (then cut to ten digits as any
      // count without a width); no number at all counts as 0.
      {"%(Seconds) %(Days)", 1e300, "214748364 24855"},
      {"%(Seconds) %(%Minutes)", -1e300, "-2147483648 -14"},
      {"%(Seconds)|%(02Hours)|%(03Milli)", std::nan(""), "0|00|000"},
  };
  // The limits can be checked by hand: 1e300 is held at 2147483647, and one division by ten brings
  // it to 214748364. At the lower bound, -2147483648 seconds are -35791394 minutes, which leaves
  // -14 within the hour.
  for (const Case& c : cases) {
    t.seconds = c.seconds;
    EXPECT_EQ(c.expected, ExpandText(c.templ, TitleFormat::kTimeSet, &t)) << c.templ << " at " << c.seconds;
  }
  // The total class with an infinite duration still counts as known; only the unknown type below
  // clears that flag.
  TimeInfo total{0, kTimeClassTotal, static_cast<int32_t>(DurationType::kInfinite)};
  EXPECT_EQ("<U+57346>0111",
            ExpandText("%(ClassChar)%(PlayTime)%(TotalTime)%(Infinite)%(Known)", TitleFormat::kTimeSet, &total));
  TimeInfo unknown{0, kTimeClassRemaining, static_cast<int32_t>(DurationType::kUnknown)};
  EXPECT_EQ("10", ExpandText("%(TimeRemaining)%(Known)", TitleFormat::kTimeSet, &unknown));

  // The title-and-time set asks the title set first.
  TitleTimeInfo both;
  // "title" is answered by the title set, while "Hours" and "%Minutes" are empty there and fall
  // through to the time set.
  both.status = File();
  both.time = {3725.0, kTimeClassElapsed, 2};
  EXPECT_EQ("T 1:02", ExpandText("%(title) %(Hours):%(02%Minutes)", TitleFormat::kTitleTimeSet, &both));
}

// A player whose chain answers a few integer and text properties; every other
// slot is never reached by the info set.
class PropertyPlayer : public testsupport::StubPlayer {
 public:
  std::vector<std::pair<std::string, int32_t>> ints;
  std::string format;
  // Answers just the exact lower-case key "format", and only when a format is set. The nonzero
  // code otherwise stands for a property the chain does not have.
  int GetString(const unsigned short* name, Text* out) override {
    if (format.empty() || A(Text(name)) != "format") return -5;
    *out = W(format);
    return 0;
  }
  // A property missing from the list fails and leaves the output alone, which lets the tests
  // choose the bit rate that the resolver finds.
  int GetInt(const unsigned short* name, int32_t* out) override {
    for (const auto& p : ints)
      if (p.first == A(Text(name))) {
        *out = p.second;
        return 0;
      }
    return -5;
  }
};

// Covers the info set with a chain that answers selected properties, then the track width. With no
// instant rate in the list, "bitrate" takes the plain one: (128000 + 512) / 1024 cuts to 125.
TEST(TitleFormatTest, InfoSetAndTrackNumber) {
  PropertyPlayer player;
  player.format = "MPEG 1 Layer 3";
  player.ints = {{"channels", 2}, {"samplerate", 44100}, {"bitrate", 128000}, {"averagebitrate", 1048576}};
  const std::string info = "%(format) - %(samplerate) %(channels), %(bitrate)";
  EXPECT_EQ("MPEG 1 Layer 3 - 44100Hz stereo, 125kb/s", ExpandText(info, TitleFormat::kInfoSet, &player));
  // 1048576 is the first value written in megabits; 0.05 is added before printing, so it shows as
  // 1.1.
  EXPECT_EQ("1.1mb/s", ExpandText("%(averagebitrate)", TitleFormat::kInfoSet, &player));
  EXPECT_EQ("", ExpandText("%(instantbitrate)", TitleFormat::kInfoSet, &player));
  struct Case {
    int32_t value;
    const char* channels;
    const char* rate;
  } cases[] = {{1, "mono", "0kb/s"}, {4, "quadrophonic", "1024kb/s"}, {6, "6 channels", "1.1mb/s"}};
  int32_t rates[] = {0, 1048575, 1048576};
  // Each round also offers a plain bit rate of 1, so "1024kb/s" and "1.1mb/s" show that the
  // instant rate is preferred. 1048575 is the last value written in kilobits.
  for (size_t i = 0; i < 3; ++i) {
    player.ints = {{"channels", cases[i].value}, {"instantbitrate", rates[i]}, {"bitrate", 1}};
    EXPECT_EQ(cases[i].channels, ExpandText("%(channels)", TitleFormat::kInfoSet, &player));
    EXPECT_EQ(cases[i].rate, ExpandText("%(bitrate)", TitleFormat::kInfoSet, &player));
  }

  // The index counts from 0 and the track from 1, so index 6 is track 7. Text after the width is
  // ignored: "05rest" pads to five digits.
  PlayerStatus s;
  s.count = 150;
  s.index = 6;
  struct Track {
    const char* spec;
    const char* expected;
  } tracks[] = {{"03", "007"}, {"", "7"}, {"3", "  7"}, {"0", "7"}, {"1x", "7"}, {"05rest", "00007"}};
  for (const Track& t : tracks) EXPECT_EQ(t.expected, A(TitleFormat::FormatTrackNumber(W(t.spec), s))) << t.spec;
  s.index = 1233;
  EXPECT_EQ("34", A(TitleFormat::FormatTrackNumber(W("2"), s)));  // modulo 10^width
  // With no entries the track is 0, whatever the index says.
  s.count = 0;
  EXPECT_EQ("000", A(TitleFormat::FormatTrackNumber(W("03"), s)));
}

class PlayerHelperTest : public coretest::BoundCoreTest {};

// Both requests must give the same object, each with a count of its own, so the early Release on
// the second pointer leaves the first one usable until the last line.
TEST_F(PlayerHelperTest, TheCoreHandsOutOneHelperWithTheDefaultTemplates) {
  IPlayerHelper* helper = nullptr;
  ASSERT_EQ(0, QorClient::CreateInstance(CLSID_MediaCore, KIND_PlayerHelperScriptObject,
                                         reinterpret_cast<void**>(&helper), nullptr));
  IPlayerHelper* again = nullptr;
  ASSERT_EQ(0, QorClient::CreateInstance(CLSID_MediaCore, KIND_PlayerHelperScriptObject,
                                         reinterpret_cast<void**>(&again), nullptr));
  EXPECT_EQ(helper, again);
  again->Release();

  Text out;
  PlayerStatus file = File();
  EXPECT_EQ("Playing: A / T", A(*helper->GetTitleString(&out, Text(), file)));
  const std::string disk = "%?(title){%?(artist){%(artist) - %(title)}{%(title)}}{%(name)}";
  EXPECT_EQ("A - T", A(*helper->GetTitleString(&out, W(disk), file)));
  // The output still holds "A - T" from the call before, so the empty answer shows that an invalid
  // template clears it.
  EXPECT_EQ("", A(*helper->GetTitleString(&out, W("%?(x"), file)));  // invalid: empty

  // The last argument is the duration type, and it decides over the seconds: 3725 prints as a time
  // for type 2, gets a "~" for type 1, and is not shown at all for type 3.
  EXPECT_EQ(" 1:02:05 ", A(*helper->GetTotalTimeString(&out, Text(), 3725, 2)));
  EXPECT_EQ(" ~1:02:05 ", A(*helper->GetTotalTimeString(&out, Text(), 3725, 1)));
  EXPECT_EQ("unknown", A(*helper->GetTotalTimeString(&out, Text(), 3725, 3)));
  EXPECT_EQ("infinite", A(*helper->GetTotalTimeString(&out, Text(), 0, 4)));
  // From two days on the default drops the seconds: 1:02:05 past two days shows as "1:02".
  EXPECT_EQ(" 2 days, 1:02 ", A(*helper->GetTotalTimeString(&out, Text(), 2 * 86400 + 3725, 2)));
  EXPECT_EQ(" ->  1:05 ", A(*helper->GetTimeSeekString(&out, Text(), 65)));
  EXPECT_EQ(" -> A / T", A(*helper->GetTitleSeekString(&out, Text(), file.info)));
  EXPECT_EQ(" -> A / T ( 1:05 )", A(*helper->GetTitleTimeSeekString(&out, Text(), file.info, 65)));
  // The default width is three digits, and index 3 is the fourth track.
  EXPECT_EQ("004", A(*helper->GetTrackString(&out, Text(), file)));
  file.streamTime = 10;  // elapsed 10, remaining 55.5, total 65.5 (paused counts as playing)
  EXPECT_EQ("<U+57344>00:00:10.00", A(*helper->GetTimeString(&out, Text(), 0, file)));
  EXPECT_EQ("<U+57345>00:00:55.50", A(*helper->GetTimeString(&out, Text(), 1, file)));
  // Once stopped, the total is shown as zero although the entry still holds a duration of 65.5
  // seconds.
  file.state = kChainStopped;
  EXPECT_EQ("<U+57346>00:00:00.00", A(*helper->GetTimeString(&out, Text(), 2, file)));
  EXPECT_EQ(kErrInvalidParameter, helper->Init(nullptr, nullptr));
  helper->Release();
}

}  // namespace
